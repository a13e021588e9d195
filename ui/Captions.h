// The fixed caption tables: one column per language, every cell the exact
// text, accelerator markers included. A cell or a column left out does not
// compile.
#pragma once

#include <array>
#include <cstddef>

namespace ambimint {

// LanguageIndex values; any other value selects no column.
enum Language : int { English = 0, Dutch = 1, German = 2, French = 3 };
inline constexpr int kLanguageCount = 4;

// Rows of the main window table, in the order an applier assigns them.
// clang-format off
enum MainCaption : int {
    capInvalidValue,
    capFile, capExit, capEdit, capCopy, capCopyRounded, capLanguage, capHelp, capLicense, capAbout,
    capAmount, capCalculate, capCopyHeading, capCurrency, capValue, capRounded,
    capEuro, capATS, capBEF, capDEM, capESP, capFIM, capFRF, capIEP, capITL, capLUF, capNLG, capPTE,
    kMainCaptionCount
};

enum AboutCaption : int {
    capAboutTitle, capTranslation, capFreeCopy, capPhysical, capResources, kAboutCaptionCount
};

// The web page's own texts, for controls the window does not have.
enum PageCaption : int {
    capDecimalSymbol,
    capOutOfDate,       // the results table after a change of the form
    capCopied,
    capCalculated,      // %1 the amount, %2 the currency's name, %3 the rounded euro
    capCalculationLink,
    kPageCaptionCount
};

// The web page's ledger conversion: %1, %2, %3 are filled in by the page.
enum LedgerCaption : int {
    ledLedgerHeading, ledLedgerIntro, ledChooseFile, ledDelimiter, ledDecimalSymbol, ledThousandsSeparator, ledNone, ledTab, ledSpace, ledEncoding, ledHeaderLine, ledNoHeader, ledAmountColumn, ledCurrencyColumn, ledOneCurrency, ledFromCurrency, ledTargets, ledTexts, ledTextsRounded, ledTextsValue, ledTextsBoth, ledRoute, ledRouteWindow, ledRouteLegal, ledRoundUp, ledTriangulate, ledLooseAmounts, ledPreview, ledConvert, ledCancel, ledProgress, ledSummary, ledFailure, ledDownload, ledCancelled, ledProblem, ledNoRoom, ledGrouped, ledPrivateLimit, ledNoRoomPrivate,
    kLedgerCaptionCount
};

// The ledger conversion's messages in the page's own words: what the tool
// says by its options, and the reasons a record failed.
enum LedgerMessage : int {
    msgNoTargets, msgNoAmountColumn, msgSameColumn, msgSameMarks, msgBadHeaderLine, msgBadDecimals, msgEmptyFile,
    msgNoHeaderLine, msgNotInEncoding, msgColumnExists, msgNotEncoded, msgPreambleTooLong, msgHeaderTooLong,
    msgTooManyColumns, msgUnreadable, msgProgressLabel,
    msgReasonOverflow, msgReasonUnclosedQuote, msgReasonNoAmount, msgReasonNoCurrency, msgReasonFieldTooLong,
    msgReasonRecordTooLong, msgReasonUnknownCurrency, msgReasonOtherCurrency, msgReasonTooManyFields,
    msgDownloadAgain,     // %1 the file's name: the link after a conversion streamed into its download
    msgDownloadCancelled,
    kLedgerMessageCount
};

// Texts the window's two tables leave out: what a screen reader hears
// beyond the captions, and the notes on a settings file set aside or not
// saved.
enum SupportCaption : int {
    capCurrencyList,   // the name of the source-currency list
    capRowResults,     // a row's results: %1 its value, %2 its rounded text
    capSettingsKept,   // %1 the settings file, %2 the name it was kept as
    capSettingsReadOnly,  // %1 the settings file, which has no write permission
    capSettingsRefused,   // %1 the settings file, which the store may not replace
    kSupportCaptionCount
};
// clang-format on

using MainColumn = std::array<const char*, kMainCaptionCount>;  // UTF-8
using AboutColumn = std::array<const char*, kAboutCaptionCount>;
using PageColumn = std::array<const char*, kPageCaptionCount>;
using SupportColumn = std::array<const char*, kSupportCaptionCount>;
using LedgerColumn = std::array<const char*, kLedgerCaptionCount>;
using LedgerMessageColumn = std::array<const char*, kLedgerMessageCount>;

const MainColumn& MainCaptions(int language);        // language 0..3
const AboutColumn& AboutCaptions(int language);      // language 0..3
const PageColumn& PageCaptions(int language);        // language 0..3
const SupportColumn& SupportCaptions(int language);  // language 0..3
const LedgerColumn& LedgerCaptions(int language);    // language 0..3
// The ledger captions' names in the page's caption table, in their order.
const std::array<const char*, kLedgerCaptionCount>& LedgerCaptionNames();
const LedgerMessageColumn& LedgerMessages(int language);  // language 0..3
// Their names in the page's ledger caption table, beside the captions'.
const std::array<const char*, kLedgerMessageCount>& LedgerMessageNames();
// The page's own captions' names in its caption table.
const std::array<const char*, kPageCaptionCount>& PageCaptionNames();

// The page's names for the main window table's rows, in their order.
const std::array<const char*, kMainCaptionCount>& MainCaptionNames();

// The window's own texts before any column is applied: the English column
// but for "A&mount:", which has a colon.
const char* DesignCaption(MainCaption row);

// The Language menu's item for each language, in that language and the same
// in every column: English -> "&English", French -> "F&rançais".
const char* LanguageItemCaption(int language);  // language 0..3
// The language's BCP 47 tag, which the page and its plural rules go by.
const char* LanguageTag(int language);  // language 0..3
// Every language once, in the Language menu's order (by the items' names).
const std::array<Language, kLanguageCount>& LanguageMenu();

}  // namespace ambimint
