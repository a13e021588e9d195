// The SQLite functions: texts in and out, since SQLite has no decimal
// type. Loaded by `.load ambimint` or sqlite3_load_extension; each
// connection gets its own state. No C++ exception leaves a callback.
#include <sqlite3ext.h>
// Defines the pointer through which the sqlite3_ calls in this file go; it is empty until
// SQLITE_EXTENSION_INIT2 fills it.
SQLITE_EXTENSION_INIT1

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/rates.h"
#include "db/common/sql_functions.h"

using ambimint::db::Fault;
using ambimint::db::SqlFunctions;

namespace {

std::string_view Text(sqlite3_value* v)
{
    // The text is fetched before its length, because this call may convert the value, say the
    // integer 100 to "100", and the byte count must be that of the converted text. The pointer
    // belongs to SQLite and holds only during the callback.
    const unsigned char* p = sqlite3_value_text(v);
    return {reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v))};
}

bool AnyNull(int argc, sqlite3_value** argv)
{
    // One NULL is enough: the scalar functions then answer NULL and the window table gives no
    // rows.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
    return false;
}

// SQLITE_TRANSIENT makes SQLite copy the text, which is needed because out is a local of the
// caller.
void Answer(sqlite3_context* context, SqlFunctions& f, Fault fault, const std::string& out)
{
    if (fault == Fault::None)
        sqlite3_result_text(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
    else if (fault == Fault::OutOfMemory)
        sqlite3_result_error_nomem(context);
    else
        sqlite3_result_error(context, f.message().c_str(), -1);
}

void Convert(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) return sqlite3_result_null(context);
    SqlFunctions& f = *static_cast<SqlFunctions*>(sqlite3_user_data(context));
    std::string out;
    // The three-argument form has no argv[3], so the mode falls back to "legal".
    const Fault fault = f.Convert(Text(argv[0]), Text(argv[1]), Text(argv[2]),
                                  argc > 3 ? Text(argv[3]) : std::string_view("legal"), out);
    Answer(context, f, fault, out);
}

void ConvertExact(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) return sqlite3_result_null(context);
    SqlFunctions& f = *static_cast<SqlFunctions*>(sqlite3_user_data(context));
    std::string out;
    const Fault fault = f.ConvertExact(Text(argv[0]), Text(argv[1]), Text(argv[2]), out);
    Answer(context, f, fault, out);
}

// SQLite wants a plain function pointer, so what to call is a type argument and each instantiation
// is its own function. Whatever is caught is reported as out of memory.
template <class F>
void Guard(sqlite3_context* context, int argc, sqlite3_value** argv) noexcept
{
    try {
        F{}(context, argc, argv);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

// Gives Convert a type, which Guard can take as its template argument and construct on the spot.
struct ConvertCall {
    void operator()(sqlite3_context* c, int n, sqlite3_value** v) const { Convert(c, n, v); }
};
struct ConvertExactCall {
    void operator()(sqlite3_context* c, int n, sqlite3_value** v) const { ConvertExact(c, n, v); }
};

// SQLite calls this when a function is replaced or its connection closes.
void DeleteFunctions(void* p) { delete static_cast<SqlFunctions*>(p); }

// Table-valued functions: ambimint_window_texts(amount, source[, symbol])
// with rows (currency, value, rounded), and ambimint_rates with the table.
enum WindowColumn { kCurrency, kValue, kRounded, kAmount, kSource, kSymbol };
// Lies above the argument bits 1, 2 and 4, whose sum is at most 7, so it cannot be taken for a set
// of given arguments.
constexpr int kMissing = 8;

// base must stay the first member, as the callbacks cast between the sqlite3_vtab pointer and the
// whole table. Its zeroed zErrMsg is what makes the first sqlite3_free in WindowFilter harmless.
struct WindowTable {
    sqlite3_vtab base{};
    SqlFunctions functions;
};

// Serves both tables, with base first for the same casts. The texts are held per cursor, so two
// scans of one window table do not overwrite each other's rows.
struct Cursor {
    sqlite3_vtab_cursor base{};
    int row = 0;
    int rows = 0;
    ambimint::LabelTexts texts;
};

int WindowConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**)
{
    // The columns must follow the order of WindowColumn. SQLite assigns a call's arguments to the
    // HIDDEN columns from left to right.
    const int rc = sqlite3_declare_vtab(
        db,
        "CREATE TABLE x(currency TEXT, value TEXT, rounded TEXT, amount HIDDEN, source HIDDEN, decimal_symbol HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    auto* table = new (std::nothrow) WindowTable;
    if (!table) return SQLITE_NOMEM;
    *out = &table->base;
    // Lets the table be used from views and triggers even where the schema is not trusted.
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    return SQLITE_OK;
}

int RatesConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**)
{
    const int rc = sqlite3_declare_vtab(
        db, "CREATE TABLE x(code TEXT, name TEXT, rate TEXT, date TEXT, regulation TEXT, decimals INTEGER)");
    if (rc != SQLITE_OK) return rc;
    auto* table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!table) return SQLITE_NOMEM;
    // sqlite3_malloc does not clear its memory, and SQLite reads fields such as zErrMsg.
    std::memset(table, 0, sizeof *table);
    *out = table;
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    return SQLITE_OK;
}

int WindowDisconnect(sqlite3_vtab* table)
{
    // The cast back to WindowTable makes delete run the destructor of its SqlFunctions as well.
    delete reinterpret_cast<WindowTable*>(table);
    return SQLITE_OK;
}

int RatesDisconnect(sqlite3_vtab* table)
{
    // Pairs with the sqlite3_malloc in RatesConnect; delete would not fit here.
    sqlite3_free(table);
    return SQLITE_OK;
}

// The hidden arguments must be given as equalities; they become argv[] of
// xFilter in column order, their numbers in idxNum's bits.
int WindowBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    int seen = 0;
    int at[3] = {-1, -1, -1};
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        // Conditions on the visible columns are passed over, and SQLite tests them on each row
        // itself.
        if (c.iColumn < kAmount) continue;
        const int k = c.iColumn - kAmount;
        // This result rejects one plan only. In a join the planner then tries an order in which
        // the argument's value is already known.
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) return SQLITE_CONSTRAINT;
        at[k] = i;
        seen |= 1 << k;
    }
    // Bit 0 is the amount, bit 1 the source and bit 2 the symbol, so 3 asks for the first two: a
    // symbol alone gives 4 and counts as missing.
    if ((seen & 3) != 3) {
        // Not given at all: a plan that says so when run, not "no query solution".
        info->idxNum = kMissing;
        info->estimatedCost = 1e300;
        return SQLITE_OK;
    }
    int arg = 0;
    for (int k = 0; k < 3; ++k) {
        if (at[k] < 0) continue;
        // argvIndex counts from 1 without gaps. With all three given, amount, source and symbol
        // become argv[0], argv[1] and argv[2].
        info->aConstraintUsage[at[k]].argvIndex = ++arg;
        // Asks SQLite not to test the equality again: WindowColumnValue answers NULL for the
        // hidden columns, so that test would drop every row.
        info->aConstraintUsage[at[k]].omit = 1;
    }
    info->idxNum = seen;
    info->estimatedCost = 12;
    info->estimatedRows = 12;
    return SQLITE_OK;
}

int RatesBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    // Estimates for the planner only; a scan takes its row count from kRateCount.
    info->estimatedCost = 22;
    info->estimatedRows = 22;
    return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    auto* cursor = new (std::nothrow) Cursor;
    if (!cursor) return SQLITE_NOMEM;
    *out = &cursor->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor)
{
    delete reinterpret_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

int WindowFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* cursor = reinterpret_cast<Cursor*>(base);
    auto* table = reinterpret_cast<WindowTable*>(base->pVtab);
    // A cursor may be filtered many times, as in the inner loop of a join. Clearing both counts
    // first leaves it empty on every early return.
    cursor->row = 0;
    cursor->rows = 0;
    if (idxNum == kMissing) {
        // An older message is freed before the pointer is replaced. The new one comes from
        // sqlite3_mprintf because SQLite releases it with sqlite3_free.
        sqlite3_free(table->base.zErrMsg);
        table->base.zErrMsg = sqlite3_mprintf("ambimint_window_texts takes an amount and its currency");
        return SQLITE_ERROR;
    }
    if (AnyNull(argc, argv)) return SQLITE_OK;  // NULL in, no rows out
    // Bit 2 of idxNum tells that a symbol was passed; without it the point is used.
    const std::string_view symbol = (idxNum & 4) && argc > 2 ? Text(argv[2]) : std::string_view(".");
    const Fault fault = table->functions.WindowTexts(Text(argv[0]), Text(argv[1]), symbol, cursor->texts);
    if (fault == Fault::OutOfMemory) return SQLITE_NOMEM;
    if (fault != Fault::None) {
        sqlite3_free(table->base.zErrMsg);
        table->base.zErrMsg = sqlite3_mprintf("%s", table->functions.message().c_str());
        return SQLITE_ERROR;
    }
    // Set only after success, so a fault never exposes texts that were half filled.
    cursor->rows = ambimint::kLabelCount / 2;
    return SQLITE_OK;
}

int RatesFilter(sqlite3_vtab_cursor* base, int, const char*, int, sqlite3_value**)
{
    auto* cursor = reinterpret_cast<Cursor*>(base);
    cursor->row = 0;
    cursor->rows = ambimint::kRateCount;
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* base)
{
    ++reinterpret_cast<Cursor*>(base)->row;
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base)
{
    const auto* cursor = reinterpret_cast<Cursor*>(base);
    // With rows at 0 this is true at once, which is how a NULL argument yields no rows.
    return cursor->row >= cursor->rows;
}

// Row ids are the position in the scan, counted from 1.
int RowId(sqlite3_vtab_cursor* base, sqlite3_int64* id)
{
    *id = reinterpret_cast<Cursor*>(base)->row + 1;
    return SQLITE_OK;
}

void ResultView(sqlite3_context* context, std::string_view s)
{
    sqlite3_result_text(context, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

int WindowColumnValue(sqlite3_vtab_cursor* base, sqlite3_context* context, int column)
{
    const auto* cursor = reinterpret_cast<Cursor*>(base);
    const auto row = static_cast<size_t>(cursor->row);
    // Row 3 reads texts 6 and 7. The hidden argument columns fall to the default and read as NULL.
    switch (column) {
    case kCurrency: ResultView(context, ambimint::db::RowCode(cursor->row)); break;
    case kValue: ResultView(context, cursor->texts.texts[2 * row]); break;
    case kRounded: ResultView(context, cursor->texts.texts[2 * row + 1]); break;
    default: sqlite3_result_null(context);
    }
    return SQLITE_OK;
}

int RatesColumnValue(sqlite3_vtab_cursor* base, sqlite3_context* context, int column)
{
    // row is in range because SQLite asks for columns only while Eof is false.
    const ambimint::RateEntry& e = ambimint::Rates()[static_cast<size_t>(reinterpret_cast<Cursor*>(base)->row)];
    switch (column) {
    case 0: ResultView(context, e.code); break;
    case 1: ResultView(context, e.name); break;
    case 2: ResultView(context, e.rateText); break;
    case 3: ResultView(context, e.effective); break;
    case 4: ResultView(context, e.regulation); break;
    default: sqlite3_result_int(context, e.roundedDecimals);
    }
    return SQLITE_OK;
}

sqlite3_module MakeModule(bool window)
{
    // The callbacks not set below stay null; without xUpdate the tables are read-only.
    sqlite3_module m{};
    m.xConnect = window ? WindowConnect : RatesConnect;  // eponymous only: no xCreate
    m.xBestIndex = window ? WindowBestIndex : RatesBestIndex;
    m.xDisconnect = window ? WindowDisconnect : RatesDisconnect;
    m.xOpen = Open;
    m.xClose = Close;
    m.xFilter = window ? WindowFilter : RatesFilter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = window ? WindowColumnValue : RatesColumnValue;
    m.xRowid = RowId;
    return m;
}

// SQLite keeps the pointer it is given and makes no copy, so the modules have static storage.
const sqlite3_module kWindowModule = MakeModule(true);
const sqlite3_module kRatesModule = MakeModule(false);

int Register(sqlite3* db)
{
    // SQLITE_DETERMINISTIC promises equal answers for equal arguments. The state kept between
    // calls does not break this, as it only saves repeated parsing and setup.
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    struct Function {
        const char* name;
        int args;
        void (*call)(sqlite3_context*, int, sqlite3_value**);
    };
    // ambimint_convert is entered once for each argument count, so SQLite itself refuses a call
    // with any other number.
    const Function functions[] = {
        {"ambimint_convert", 3, Guard<ConvertCall>},
        {"ambimint_convert", 4, Guard<ConvertCall>},
        {"ambimint_convert_exact", 3, Guard<ConvertExactCall>},
    };
    for (const Function& f : functions) {
        // Each registration has its own object, which belongs to SQLite from the next call on.
        auto* state = new (std::nothrow) SqlFunctions;
        if (!state) return SQLITE_NOMEM;
        // The destructor runs on failure too.
        const int rc = sqlite3_create_function_v2(db, f.name, f.args, flags, state, f.call, nullptr, nullptr,
                                                  DeleteFunctions);
        if (rc != SQLITE_OK) return rc;
    }
    int rc = sqlite3_create_module(db, "ambimint_window_texts", &kWindowModule, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_create_module(db, "ambimint_rates", &kRatesModule, nullptr);
    return rc;
}

}  // namespace

// SQLite derives this name from the library's file name, so the two must change together.
extern "C" __attribute__((visibility("default"))) int sqlite3_ambimint_init(sqlite3* db, char** error,
                                                                            const sqlite3_api_routines* api)
{
    // Has to run before any other sqlite3_ call, as those go through the pointer it sets.
    SQLITE_EXTENSION_INIT2(api);
    try {
        // Makes the rate table while exceptions are caught; RatesColumnValue later reads it
        // without a try block.
        ambimint::Rates();
        return Register(db);
    } catch (...) {
        // Allocated by sqlite3_mprintf because SQLite frees the text after reporting it.
        if (error) *error = sqlite3_mprintf("ambimint: out of memory");
        return SQLITE_NOMEM;
    }
}
