#include "currency.h"

namespace ambimint {
namespace {

Currency Make(std::string_view code, Float80Bits rate, Float80Bits factor, int decimals)
{
    return {code, MakeFloat80(rate), MakeFloat80(factor), decimals};
}

std::array<Currency, kCurrencyCount> BuildTable()
{
    const Float80Bits one{0x3FFF, 0x8000000000000000};
    const Float80Bits befRate{0x4004, 0xA15C0EBEDFA43FE6}, befFactor{0x3FF9, 0xCB130A45BB5FF45D};
    return {{
        Make("Euro", one, one, 2),
        Make("ATS", {0x4002, 0xDC2A305532617C1C}, {0x3FFB, 0x94D57EB077FD6CD8}, 2),
        Make("BEF", befRate, befFactor, 0),
        Make("DEM", {0x3FFF, 0xFA58A32F44912989}, {0x3FFE, 0x82E4065472B517B1}, 2),
        Make("ESP", {0x4006, 0xA662D0E560418937}, {0x3FF7, 0xC4F08CAA053CC3DF}, 0),
        Make("FIM", {0x4001, 0xBE436B8F9B13165D}, {0x3FFC, 0xAC3974AEEFDD5E7E}, 2),
        Make("FRF", {0x4001, 0xD1E7FF583A53B8E5}, {0x3FFC, 0x9C1B985D5E39ED17}, 2),
        Make("IEP", {0x3FFE, 0xC99DCB5781C714FD}, {0x3FFF, 0xA286C700AB6B800E}, 2),
        Make("ITL", {0x4009, 0xF208A3D70A3D70A4}, {0x3FF4, 0x8762D5F72D15531B}, 0),
        Make("LUF", befRate, befFactor, 0),
        Make("NLG", {0x4000, 0x8D0995AAF78FEEF6}, {0x3FFD, 0xE855E1675BA096D0}, 2),
        Make("PTE", {0x4006, 0xC87B645A1CAC0831}, {0x3FF7, 0xA3723346AECA4F7E}, 0),
    }};
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

const std::array<Currency, kCurrencyCount> kCurrencyTable = BuildTable();

Float80 ToEuro(Float80 amount, int source)
{
    if (source < ATS || source > PTE) return amount;
    return amount * Currencies()[static_cast<size_t>(source)].inverseFactor;
}

Float80 FromEuro(Float80 euro, int target)
{
    if (target < ATS || target > PTE) return euro;
    return euro * Currencies()[static_cast<size_t>(target)].rate;
}

std::optional<int> FindCurrency(std::string_view name)
{
    if (EqualsIgnoringCase(name, "EUR")) return Euro;
    for (int i = 0; i < kCurrencyCount; ++i)
        if (EqualsIgnoringCase(name, Currencies()[static_cast<size_t>(i)].code)) return i;
    return std::nullopt;
}

}  // namespace ambimint
