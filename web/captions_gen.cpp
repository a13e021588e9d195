// Writes the window's caption tables, its design captions, the languages
// (their tags, Language items and menu order) and the currency codes as a
// JavaScript module for the page, so the page never holds a copy of its own.
#include <cstdio>
#include <string>

#include "Captions.h"
#include "core/errors.h"
#include "core/rates.h"
#include "json.h"

namespace {

using namespace ambimint;

std::string MainObject(auto caption)
{
    std::string out = "{";
    for (int row = 0; row < kMainCaptionCount; ++row) {
        if (row > 0) out += ", ";
        out += MainCaptionNames()[static_cast<size_t>(row)];
        out += ": ";
        out += JsonString(caption(static_cast<MainCaption>(row)));
    }
    return out + "}";
}

// `[a, b, ...]` frozen, of `count` items each as `item(i)` writes it.
std::string FrozenList(int count, auto item)
{
    std::string out = "Object.freeze([";
    for (int i = 0; i < count; ++i) out += (i > 0 ? ", " : "") + item(i);
    return out + "]);\n";
}

}  // namespace

int main()
{
    std::string js = "// Made when the page is built, from the window's caption tables.\n";
    js += "export const design = Object.freeze(" + MainObject([](MainCaption row) { return DesignCaption(row); }) +
          ");\n";
    js += "export const columns = Object.freeze([\n";
    for (int language = 0; language < kLanguageCount; ++language)
        js += "  Object.freeze(" +
              MainObject([language](MainCaption row) { return MainCaptions(language)[static_cast<size_t>(row)]; }) +
              "),\n";
    js += "]);\n";
    js += "export const pageColumns = Object.freeze([\n";
    for (int language = 0; language < kLanguageCount; ++language) {
        js += "  Object.freeze({";
        for (size_t row = 0; row < kPageCaptionCount; ++row)
            js += std::string(row > 0 ? ", " : "") + PageCaptionNames()[row] + ": " +
                  JsonString(PageCaptions(language)[row]);
        js += "}),\n";
    }
    js += "]);\n";
    js += "export const ledgerColumns = Object.freeze([\n";
    for (int language = 0; language < kLanguageCount; ++language) {
        js += "  Object.freeze({";
        for (size_t row = 0; row < kLedgerCaptionCount; ++row)
            js += std::string(row > 0 ? ", " : "") + LedgerCaptionNames()[row] + ": " +
                  JsonString(LedgerCaptions(language)[row]);
        for (size_t row = 0; row < kLedgerMessageCount; ++row)
            js += std::string(", ") + LedgerMessageNames()[row] + ": " + JsonString(LedgerMessages(language)[row]);
        js += "}),\n";
    }
    js += "]);\n";
    js += "export const overflowReport = " + JsonString(ReportText(EOverflow().what())) + ";\n";
    js += "export const languageItems = " +
          FrozenList(kLanguageCount, [](int language) { return JsonString(LanguageItemCaption(language)); });
    js += "export const languageTags = " +
          FrozenList(kLanguageCount, [](int language) { return JsonString(LanguageTag(language)); });
    js += "export const languageMenu = " +
          FrozenList(kLanguageCount, [](int i) { return std::to_string(LanguageMenu()[static_cast<size_t>(i)]); });
    js += "export const currencies = " + FrozenList(static_cast<int>(Rates().size()), [](int i) {
              return JsonString(Rates()[static_cast<size_t>(i)].code);
          });
    std::fputs(js.c_str(), stdout);
    return 0;
}
