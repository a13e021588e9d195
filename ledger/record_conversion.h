// The conversion of one ledger record's amount, apart from any file format:
// amount text, source currency and target currencies in, per target the
// value text and the rounded text out, or the one error message.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fastroute.h"
#include "core/legal.h"

namespace ambimint {

// Texts held by the conversion that made them, until its next Convert.
struct TargetTexts {
    PaddedText value;    // 15 significant digits, as the Value column
    PaddedText rounded;  // the currency's customary decimals, as the Rounded column
};

// Where a conversion keeps the texts it shows.
struct StoredTexts {
    std::string value, rounded;
};

class RecordConversion {
public:
    virtual ~RecordConversion() = default;
    // Fills out[i] for targets[i] (currencies 0..21 of core/rates.h; out has as many
    // entries) and returns true, or sets `error` and returns false; the
    // texts of out are then unspecified.
    //   ("100", DEM, {Euro, ITL})  -> {"51.1291881196218", "51.13"}, {"98999.9130803802", "99000"}
    //   ("1,5", Euro, ...) with '.' -> "Not a valid value."
    //   ("1e4931", Euro, {ATS})    -> "Floating point overflow."
    virtual bool Convert(std::string_view amount, int source, std::span<const int> targets, char decimalSymbol,
                         std::span<TargetTexts> out, std::string& error) = 0;
};

// The window's own route: TryParseAmount, the multipliers to and from euro
// (those of the window's table for its twelve), then FormatGeneral and
// FormatRounded from the one digit generation per value.
class ReferenceConversion : public RecordConversion {
public:
    bool Convert(std::string_view amount, int source, std::span<const int> targets, char decimalSymbol,
                 std::span<TargetTexts> out, std::string& error) override;

private:
    std::vector<StoredTexts> stored_;
};

// The same texts by the fast route of core/fastroute.h wherever it can
// prove them, row by row; a row it declines (zero, an overflow, a value
// outside its domain) is the reference route's answer.
//   ("100", DEM, {Euro, GRD}) -> {"51.1291881196218", "51.13"}, {"17422.2708517611", "17422.27"}
class FastConversion : public RecordConversion {
public:
    bool Convert(std::string_view amount, int source, std::span<const int> targets, char decimalSymbol,
                 std::span<TargetTexts> out, std::string& error) override;

private:
    // The rows the targets need, each once (LUF as BEF), worked out when
    // the targets change: a ledger asks for the same ones every record.
    void PlanRows(std::span<const int> targets);
    std::vector<int> targets_;
    std::vector<int> rows_;
    std::vector<Float80> rates_;
    std::vector<int> decimals_;
    std::vector<size_t> rowOfTarget_;
    std::vector<FastTexts> fast_;      // per row
    std::vector<StoredTexts> stored_;  // per row, where the reference route answered
    std::vector<TargetTexts> shown_;   // per row
};

// The exact route of core/legal.h: LUF computed, not copied.
//   ("100", DEM, {FRF}) with triangulate 3 -> {"335.38425453", "335.38"}
class LegalConversion : public RecordConversion {
public:
    explicit LegalConversion(LegalOptions options) : options_(options) {}
    bool Convert(std::string_view amount, int source, std::span<const int> targets, char decimalSymbol,
                 std::span<TargetTexts> out, std::string& error) override;

private:
    LegalOptions options_;
    std::vector<StoredTexts> stored_;
    std::unique_ptr<LegalConverter> converter_;
    char symbol_ = 0;
};

}  // namespace ambimint
