// The PostgreSQL functions. The server's errors jump (longjmp) past C++
// frames, so every entry point does its C++ work first, in a call that
// catches everything, with its results kept in this file's own storage;
// only then, with no C++ object alive in its frame, does it call the
// server, which may raise.
#include <string>
#include <string_view>

// Before the server's headers, whose macros (Abs, ...) would rewrite ours.
#include "core/rates.h"
#include "db/common/sql_functions.h"

// The server finds the entry points by name; all else stays hidden.
#define PGDLLEXPORT __attribute__((visibility("default")))
extern "C" {
#include "postgres.h"

#include "fmgr.h"
#include "funcapi.h"
#include "utils/builtins.h"
#include "utils/numeric.h"
#include "utils/tuplestore.h"
}

using ambimint::db::Fault;

extern "C" {
// The server refuses to load a library without this block, which it compares with its own build.
PG_MODULE_MAGIC;
// Declares the version-1 calling convention; each function the server is to call by name needs
// such a line.
PG_FUNCTION_INFO_V1(ambimint_convert);
PG_FUNCTION_INFO_V1(ambimint_convert_exact);
PG_FUNCTION_INFO_V1(ambimint_window_texts);
PG_FUNCTION_INFO_V1(ambimint_rate_table);
}

namespace {

// Outside the server's memory: nothing of it is held across calls.
ambimint::db::SqlFunctions* functions = nullptr;
// Overwritten by each conversion, so an entry point turns it into a Datum before it returns. Being
// static, it has no destructor that a jump could skip.
std::string result;
ambimint::LabelTexts texts;

// Makes the object on first use and keeps it for the life of the server process. A null return
// stands for a failure, since no exception may leave.
ambimint::db::SqlFunctions* Functions() noexcept
{
    if (!functions) {
        try {
            functions = new ambimint::db::SqlFunctions;
            ambimint::Rates();  // the table made here, where a failure is caught
        } catch (...) {
            return nullptr;
        }
    }
    return functions;
}

// The _ANY macros handle both the one-byte and the four-byte header that PG_GETARG_TEXT_PP may
// hand over. The view is not null-terminated and points into the argument, so it is good only
// during the call.
std::string_view View(const text* t) { return {VARDATA_ANY(t), static_cast<size_t>(VARSIZE_ANY_EXHDR(t))}; }

// Internal falls to the default, as would a Fault added later without a case here.
int SqlState(Fault fault)
{
    switch (fault) {
    case Fault::UnknownCurrency:
    case Fault::BadArgument: return ERRCODE_INVALID_PARAMETER_VALUE;
    case Fault::NotAnAmount: return ERRCODE_INVALID_TEXT_REPRESENTATION;
    case Fault::Overflow: return ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE;
    case Fault::OutOfMemory: return ERRCODE_OUT_OF_MEMORY;
    default: return ERRCODE_INTERNAL_ERROR;
    }
}

[[noreturn]] void Raise(Fault fault, const char* message)
{
    // The message goes through "%s" because it can quote the caller's mode, where a percent sign
    // would otherwise be read as a format.
    ereport(ERROR, (errcode(SqlState(fault)), errmsg("%s", message)));
    pg_unreachable();
}

void RaiseIfFailed(Fault fault)
{
    if (fault == Fault::None) return;
    // The characters belong to the static object, so they are still there while the server copies
    // them.
    Raise(fault, functions ? functions->message().c_str() : "out of memory");
}

// Takes a plain function pointer and a void* so that a captureless lambda fits and no callable
// object needs destroying. An exception that got this far would end the process, hence work that
// reports by Fault.
Fault Guarded(Fault (*work)(ambimint::db::SqlFunctions&, void*), void* arguments) noexcept
{
    ambimint::db::SqlFunctions* f = Functions();
    if (!f) return Fault::OutOfMemory;
    return work(*f, arguments);
}

// Lives in the entry point's frame while the server may jump, so it may hold only members without
// destructors, such as pointers and views.
struct ConvertArguments {
    const char* amount;
    std::string_view source, target, mode;
};

// A finite number the converter refuses lies beyond its range: an overflow
// to SQL; NaN and the infinities are no amounts.
bool IsFinite(const char* numericText)
{
    // numeric_out spells the values that are not finite in exactly these words, so a plain
    // comparison is enough.
    const std::string_view s(numericText);
    return s != "NaN" && s != "Infinity" && s != "-Infinity";
}

Datum NumericFromResult()
{
    // Type modifier -1 sets no precision or scale, so numeric_in keeps every digit of the text,
    // including the trailing zero of "51.10".
    return DirectFunctionCall3(numeric_in, CStringGetDatum(result.c_str()), ObjectIdGetDatum(InvalidOid),
                               Int32GetDatum(-1));
}

}  // namespace

extern "C" PGDLLEXPORT Datum ambimint_convert(PG_FUNCTION_ARGS)
{
    // numeric_out may raise, so it runs before any C++ work. Its text is in the server's memory
    // and is released with the call's context.
    ConvertArguments a{DatumGetCString(DirectFunctionCall1(numeric_out, PG_GETARG_DATUM(0))),
                       View(PG_GETARG_TEXT_PP(1)), View(PG_GETARG_TEXT_PP(2)), View(PG_GETARG_TEXT_PP(3))};
    Fault fault = Guarded(
        [](ambimint::db::SqlFunctions& f, void* p) noexcept {
            const ConvertArguments& a = *static_cast<ConvertArguments*>(p);
            return f.Convert(a.amount, a.source, a.target, a.mode, result);
        },
        &a);
    // Must come before RaiseIfFailed, which would report the same fault as invalid text.
    if (fault == Fault::NotAnAmount && IsFinite(a.amount)) Raise(Fault::Overflow, "Floating point overflow.");
    RaiseIfFailed(fault);
    PG_RETURN_DATUM(NumericFromResult());
}

extern "C" PGDLLEXPORT Datum ambimint_convert_exact(PG_FUNCTION_ARGS)
{
    // The mode stays empty, as ConvertExact takes none.
    ConvertArguments a{DatumGetCString(DirectFunctionCall1(numeric_out, PG_GETARG_DATUM(0))),
                       View(PG_GETARG_TEXT_PP(1)),
                       View(PG_GETARG_TEXT_PP(2)),
                       {}};
    Fault fault = Guarded(
        [](ambimint::db::SqlFunctions& f, void* p) noexcept {
            const ConvertArguments& a = *static_cast<ConvertArguments*>(p);
            return f.ConvertExact(a.amount, a.source, a.target, result);
        },
        &a);
    if (fault == Fault::NotAnAmount && IsFinite(a.amount)) Raise(Fault::Overflow, "Floating point overflow.");
    RaiseIfFailed(fault);
    PG_RETURN_DATUM(NumericFromResult());
}

extern "C" PGDLLEXPORT Datum ambimint_window_texts(PG_FUNCTION_ARGS)
{
    // The amount is text here, not numeric, since the decimal symbol decides how it is read; a
    // refused amount therefore keeps its own error.
    struct Arguments {
        std::string_view amount, source, symbol;
    } a{View(PG_GETARG_TEXT_PP(0)), View(PG_GETARG_TEXT_PP(1)), View(PG_GETARG_TEXT_PP(2))};
    RaiseIfFailed(Guarded(
        [](ambimint::db::SqlFunctions& f, void* p) noexcept {
            const Arguments& a = *static_cast<Arguments*>(p);
            return f.WindowTexts(a.amount, a.source, a.symbol, texts);
        },
        &a));
    // Checks that the caller accepts a set and puts the tuplestore and row description into
    // rsinfo, so it must come before the rows are stored.
    InitMaterializedSRF(fcinfo, 0);
    ReturnSetInfo* rsinfo = reinterpret_cast<ReturnSetInfo*>(fcinfo->resultinfo);
    for (int row = 0; row < ambimint::kLabelCount / 2; ++row) {
        Datum values[3];
        bool nulls[3] = {false, false, false};
        values[0] = PointerGetDatum(cstring_to_text_with_len(ambimint::db::RowCode(row).data(),
                                                             static_cast<int>(ambimint::db::RowCode(row).size())));
        // Texts lie in pairs, value then rounded: row 3 takes 6 and 7.
        values[1] = CStringGetTextDatum(texts.texts[static_cast<size_t>(2 * row)].c_str());
        values[2] = CStringGetTextDatum(texts.texts[static_cast<size_t>(2 * row + 1)].c_str());
        tuplestore_putvalues(rsinfo->setResult, rsinfo->setDesc, values, nulls);
    }
    return static_cast<Datum>(0);
}

extern "C" PGDLLEXPORT Datum ambimint_rate_table(PG_FUNCTION_ARGS)
{
    // Besides the object, this makes the rate table inside a try block; the loop below calls
    // Rates() without one.
    if (!Functions()) Raise(Fault::OutOfMemory, "out of memory");
    InitMaterializedSRF(fcinfo, 0);
    ReturnSetInfo* rsinfo = reinterpret_cast<ReturnSetInfo*>(fcinfo->resultinfo);
    for (const ambimint::RateEntry& e : ambimint::Rates()) {
        Datum values[6];
        bool nulls[6] = {false, false, false, false, false, false};
        // The order of the values is the order of the result's columns, with the integer last.
        const std::string_view fields[5] = {e.code, e.name, e.rateText, e.effective, e.regulation};
        for (int i = 0; i < 5; ++i)
            values[i] = PointerGetDatum(cstring_to_text_with_len(fields[i].data(), static_cast<int>(fields[i].size())));
        values[5] = Int32GetDatum(e.roundedDecimals);
        tuplestore_putvalues(rsinfo->setResult, rsinfo->setDesc, values, nulls);
    }
    return static_cast<Datum>(0);
}
