#include "ledger/encoding.h"
#include "ledger/csv.h"
#include "ledger/loose_amount.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/currency.h"

namespace ambimint {
namespace {

struct Decoded {
    std::string text;
    std::string problem;
    Encoding encoding;
};

Decoded Decode(const std::string& bytes, std::optional<Encoding> encoding, size_t readBytes = 1 << 16)
{
    std::FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    DecodingSource source(in, encoding);
    Decoded decoded{{}, {}, source.encoding()};
    std::vector<char> buffer(readBytes);
    while (const size_t n = source.Read(buffer.data(), buffer.size())) decoded.text.append(buffer.data(), n);
    decoded.problem = source.problem();
    std::fclose(in);
    return decoded;
}

std::string Utf16(const std::u16string& text, bool big)
{
    std::string bytes;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += big ? high : low;
        bytes += big ? low : high;
    }
    return bytes;
}

// UTF-16 in, UTF-8 to work on, the same UTF-16 out, however the text is cut.
TEST(Encoding, Utf16ThereAndBackByItsMark)
{
    const std::u16string text = u"\uFEFFa,b\r\nZ\u00FCrich,\U0001F600\r\n";
    for (const bool big : {false, true}) {
        const std::string bytes = Utf16(text, big);
        for (const size_t readBytes : {size_t(1), size_t(3), size_t(1 << 16)}) {
            const Decoded decoded = Decode(bytes, std::nullopt, readBytes);
            EXPECT_EQ(decoded.encoding, big ? Encoding::Utf16BE : Encoding::Utf16LE);
            EXPECT_EQ(decoded.text,
                      "\xEF\xBB\xBF"
                      "a,b\r\nZ\xC3\xBCrich,\xF0\x9F\x98\x80\r\n");
            EXPECT_EQ(decoded.problem, "");
            Utf16Encoder encoder(big);
            std::string back;
            for (size_t i = 0; i < decoded.text.size(); i += readBytes)
                encoder.Encode(std::string_view(decoded.text).substr(i, readBytes), back);
            EXPECT_EQ(back, bytes) << readBytes;
        }
    }
    EXPECT_EQ(Decode(Utf16(u"a", false), Encoding::Utf16).encoding, Encoding::Utf16LE) << "no mark: little-endian";
}

// Code points of every class, each as UTF-16 units; the odd ones must be
// refused, whichever byte order and however the order is told.
TEST(Encoding, Utf16EveryKindOfCodePoint)
{
    const struct {
        std::u16string units;
        std::string utf8;  // empty: refused, with nothing handed on
    } cases[] = {
        {u"A", "A"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u07FF", "\xDF\xBF"},      // the last of two bytes
        {u"\u0800", "\xE0\xA0\x80"},  // the first of three
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\uD7FF", "\xED\x9F\xBF"},  // last before the surrogates
        {u"\uE000", "\xEE\x80\x80"},  // first after them
        {u"\uFFFF", "\xEF\xBF\xBF"},
        {u"\U00010000", "\xF0\x90\x80\x80"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {{0xD800}, ""},        // a high surrogate at the end
        {{0xD800, u'a'}, ""},  // followed by no low one
        {{0xDBFF, 0xDBFF}, ""},
        {{0xDC00}, ""},  // a lone low surrogate
        {{0xDFFF, u'a'}, ""},
        {{0xDC00, 0xD800}, ""},  // the pair reversed
    };
    for (const auto& c : cases) {
        for (const bool big : {false, true}) {
            const Encoding order = big ? Encoding::Utf16BE : Encoding::Utf16LE;
            const std::string name(EncodingName(order));
            const std::string text = Utf16(u"x" + c.units, big);
            const std::string marked = Utf16(u"\uFEFF", big) + text;
            const struct {
                std::string bytes;
                std::optional<Encoding> given;
                std::string utf8;
                // clang-format off
            } readings[] = {
                {marked, std::nullopt, "\xEF\xBB\xBF" "x" + c.utf8},
                {marked, Encoding::Utf16, "\xEF\xBB\xBF" "x" + c.utf8},
                {marked, order, "\xEF\xBB\xBF" "x" + c.utf8},
                {text, order, "x" + c.utf8},
            };
            // clang-format on
            for (const auto& r : readings) {
                const std::string where = name + " " + EncodingName(r.given.value_or(Encoding::Utf8)).data() +
                                          (r.bytes == marked ? " marked: " : ": ") + c.utf8;
                for (const size_t readBytes : {size_t(1), size_t(1 << 16)}) {
                    const Decoded decoded = Decode(r.bytes, r.given, readBytes);
                    EXPECT_EQ(decoded.encoding, order) << where;
                    if (c.utf8.empty()) {
                        EXPECT_EQ(decoded.text, r.utf8) << where;
                        EXPECT_EQ(decoded.problem, "is not valid " + name + "; --encoding names the file's encoding")
                            << where;
                        continue;
                    }
                    EXPECT_EQ(decoded.text, r.utf8) << where;
                    EXPECT_EQ(decoded.problem, "") << where;
                    Utf16Encoder encoder(big);
                    std::string back;
                    for (size_t i = 0; i < decoded.text.size(); i += readBytes)
                        encoder.Encode(std::string_view(decoded.text).substr(i, readBytes), back);
                    EXPECT_EQ(back, r.bytes) << where;
                }
            }
        }
    }
    // The given byte order holds against a mark of the other one, which is
    // then no character of the file.
    const std::string littleMark = Utf16(u"\uFEFFx", false), bigMark = Utf16(u"\uFEFFx", true);
    EXPECT_EQ(Decode(littleMark, Encoding::Utf16BE).problem,
              "is not valid UTF-16BE; --encoding names the file's encoding");
    EXPECT_EQ(Decode(bigMark, Encoding::Utf16LE).problem,
              "is not valid UTF-16LE; --encoding names the file's encoding");
    EXPECT_EQ(Decode(Utf16(u"x\uFFFE", true), Encoding::Utf16BE).text, "x\xEF\xBF\xBE") << "past the start: text";
}

// Each single-byte encoding with the iconv name glibc knows it by.
const std::pair<Encoding, const char*> kSingleByte[] = {
    {Encoding::Windows1252, "CP1252"}, {Encoding::Latin1, "ISO-8859-1"},  {Encoding::Latin9, "ISO-8859-15"},
    {Encoding::Cp850, "IBM850"},       {Encoding::Cp437, "IBM437"},       {Encoding::Windows1250, "CP1250"},
    {Encoding::Latin2, "ISO-8859-2"},  {Encoding::Windows1251, "CP1251"}, {Encoding::Windows1253, "CP1253"},
    {Encoding::Greek, "ISO-8859-7"},   {Encoding::Windows1257, "CP1257"}, {Encoding::Baltic, "ISO-8859-13"},
    {Encoding::MacRoman, "MACINTOSH"},
};

// What glibc's iconv makes of one byte in `name`, as UTF-8; nullopt when
// it refuses the byte.
std::optional<std::string> IconvUtf8(const char* name, unsigned char byte)
{
    const iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv has no " << name;
        return std::nullopt;
    }
    char in[1] = {static_cast<char>(byte)}, out[8];
    char* from = in;
    char* to = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t done = iconv(cd, &from, &inLeft, &to, &outLeft);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) return std::nullopt;
    return std::string(out, sizeof out - outLeft);
}

// Every byte of every table read as glibc's iconv reads it, both ways: the
// byte is text exactly when iconv takes it, shown as iconv's character, and
// that character given on a command line is the byte again.
TEST(Encoding, SingleByteTablesAsIconvReadsThem)
{
    for (const auto& [encoding, iconvName] : kSingleByte) {
        const std::string name(EncodingName(encoding));
        ASSERT_EQ(EncodingNamed(name), encoding) << name;
        for (int b = 0; b < 256; ++b) {
            const std::string byte(1, static_cast<char>(b));
            const std::optional<std::string> expected = IconvUtf8(iconvName, static_cast<unsigned char>(b));
            const Decoded decoded = Decode(byte, encoding);
            const std::string where = name + " byte " + std::to_string(b);
            EXPECT_EQ(decoded.problem.empty(), expected.has_value()) << where;
            if (!expected) {
                EXPECT_EQ(decoded.text, "") << where;
                EXPECT_EQ(ToUtf8(byte, encoding), "\uFFFD") << where;
                continue;
            }
            EXPECT_EQ(decoded.text, byte) << where << ": single bytes are worked on as they are";
            EXPECT_EQ(ToUtf8(byte, encoding), *expected) << where;
            EXPECT_EQ(ToWorkingBytes(*expected, encoding), byte) << where;
        }
    }
}

TEST(Encoding, BadTextStopsBeforeIt)
{
    const struct {
        std::string bytes;
        std::optional<Encoding> encoding;
        std::string before;  // what is handed on before the bad character
        std::string problem;
    } cases[] = {
        {"a\n\xE4\n", std::nullopt, "a\n", "is not valid UTF-8"},
        {"a\r\nb\rc\xC0\xAF", std::nullopt, "a\r\nb\rc", "is not valid UTF-8"},  // overlong
        {"\xED\xA0\x80", Encoding::Utf8, "", "is not valid UTF-8"},              // a surrogate
        {"ok\xE2\x82", Encoding::Utf8, "ok", "is not valid UTF-8"},              // cut short
        {"x\n\x81", Encoding::Windows1252, "x\n", "is not valid windows-1252"},
        {std::string("\xFF\xFE"
                     "a\0\x00\xD8",
                     6),
         std::nullopt,
         "\xEF\xBB\xBF"
         "a",
         "is not valid UTF-16LE"},
        {std::string("\xFE\xFF\x00\x0A\x00", 5), std::nullopt, "\xEF\xBB\xBF\n", "is not valid UTF-16BE"},
    };
    for (const auto& c : cases) {
        const Decoded decoded = Decode(c.bytes, c.encoding);
        EXPECT_EQ(decoded.text, c.before) << c.bytes;
        EXPECT_EQ(decoded.problem, c.problem + "; --encoding names the file's encoding");
    }
    // Every byte is a character in ISO-8859-1 and -15.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Decode(all, Encoding::Latin1).text, all);
    EXPECT_EQ(Decode(all, Encoding::Latin9).text, all);
}

TEST(Encoding, CommandLineTextsInTheLedgersBytes)
{
    EXPECT_EQ(ToWorkingBytes("W\u00E4hrung", Encoding::Windows1252), "W\xE4hrung");
    EXPECT_EQ(ToWorkingBytes("\u20AC", Encoding::Windows1252), "\x80");
    EXPECT_EQ(ToWorkingBytes("\u20AC", Encoding::Latin9), "\xA4");
    EXPECT_EQ(ToWorkingBytes("\u00A4", Encoding::Latin9), std::nullopt) << "the sign -15 gave up for the euro";
    EXPECT_EQ(ToWorkingBytes("\u20AC", Encoding::Latin1), std::nullopt);
    EXPECT_EQ(ToWorkingBytes("\u202F", Encoding::Windows1252), std::nullopt);
    EXPECT_EQ(ToWorkingBytes("\u00A0", Encoding::Latin1), "\xA0");
    EXPECT_EQ(ToWorkingBytes("\u2019", Encoding::Utf16), "\u2019") << "UTF-16 is worked on as UTF-8";
    EXPECT_EQ(ToWorkingBytes("\xE4", Encoding::Latin1), std::nullopt) << "command lines are UTF-8";
    EXPECT_TRUE(IsOneCharacter("\u202F"));
    EXPECT_TRUE(IsOneCharacter("'"));
    EXPECT_FALSE(IsOneCharacter("ab"));
    EXPECT_FALSE(IsOneCharacter(""));
    EXPECT_FALSE(IsOneCharacter("\xE2\x80"));
    const std::pair<std::string_view, std::optional<Encoding>> names[] = {
        {"CP1252", Encoding::Windows1252}, {"cp850", Encoding::Cp850},        {"IBM437", Encoding::Cp437},
        {"cp1250", Encoding::Windows1250}, {"latin2", Encoding::Latin2},      {"WINDOWS-1251", Encoding::Windows1251},
        {"cp1253", Encoding::Windows1253}, {"iso-8859-7", Encoding::Greek},   {"cp1257", Encoding::Windows1257},
        {"latin7", Encoding::Baltic},      {"Mac-Roman", Encoding::MacRoman}, {"macintosh", Encoding::MacRoman},
        {"utf-32", std::nullopt},          {"cp852", std::nullopt},           {"iso-8859", std::nullopt},
    };
    for (const auto& [name, encoding] : names) EXPECT_EQ(EncodingNamed(name), encoding) << name;
    // A column named on the command line, in the ledger's own bytes.
    EXPECT_EQ(ToWorkingBytes("\u0421\u0443\u043C\u0430", Encoding::Windows1251), "\xD1\xF3\xEC\xE0");
    EXPECT_EQ(ToWorkingBytes("W\u00E4hrung", Encoding::Cp850), "W\x84hrung");
    EXPECT_EQ(ToWorkingBytes("\u03A0\u03BF\u03C3\u03CC", Encoding::Windows1253), "\xD0\xEF\xF3\xFC");
    EXPECT_EQ(ToWorkingBytes("\u20AC", Encoding::Cp437), std::nullopt);
    EXPECT_EQ(ToWorkingBytes("\u20AC", Encoding::MacRoman), "\xDB");
}

// A delimiter of several bytes is found across the ends of reads, and its
// first byte alone is text.
TEST(CsvReader, DelimiterOfSeveralBytes)
{
    const std::string input = "a\u00A0\u00A3b\u00A0\u00A0c\n\u00A0\"q\u00A0\"\u00A0x\n";
    for (const size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(1 << 20)}) {
        std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
        FileSource source(in);
        CsvReader reader(source, "\u00A0", chunk);
        reader.KeepAll();
        StringSink sink;
        CsvRecord record;
        std::vector<std::vector<std::string>> rows;
        while (reader.Next(record, &sink)) {
            rows.emplace_back();
            for (int i = 0; i < record.fieldCount; ++i) rows.back().push_back(record.kept[static_cast<size_t>(i)].text);
            sink.text += record.ending;
        }
        std::fclose(in);
        const std::vector<std::vector<std::string>> expected = {{"a", "\u00A3b", "", "c"}, {"", "q\u00A0", "x"}};
        EXPECT_EQ(rows, expected) << chunk;
        EXPECT_EQ(sink.text, input) << chunk;
    }
}

TEST(LooseAmounts, SymbolsSignsAndCodes)
{
    const LooseAmounts loose(Encoding::Utf8);
    const struct {
        std::string text;
        std::string number;  // empty: refused
        int currency;
    } cases[] = {
        {"DM 100,00", "100,00", DEM},
        {"100 FF", "100", FRF},
        {"100,00\u00A0\u20AC", "100,00", Euro},
        {"\u00F6S 5", "5", ATS},
        {"BFR 1.000", "1.000", BEF},
        {"lfr 4", "4", LUF},
        {"hfl 2,20", "2,20", NLG},
        {"Lit. 1.936", "1.936", ITL},
        {"IR\u00A3 0,79", "0,79", IEP},
        {"Pta 166", "166", ESP},
        {"Esc 200", "200", PTE},
        {"5 mk", "5", FIM},
        {"dem 7", "7", DEM},
        {"7 EUR", "7", Euro},
        {"7", "7", -1},
        {"(100,00)", "-100,00", -1},
        {"100,00-", "-100,00", -1},
        {"\u2212100", "-100", -1},
        {"DM (1.000)", "-1.000", DEM},
        {"(DM 1)", "-1", DEM},
        {"-DM 1", "-1", DEM},
        {"1- DM", "-1", DEM},
        {"+1 DM", "1", DEM},
        {"  DM  1  ", "1", DEM},
        {"DM 5 FF", "", -1},
        {"(-1)", "", -1},
        {"-1-", "", -1},
        {"DM", "", -1},
        {"", "", -1},
        {"DMark 5", "DMark 5", -1},  // no symbol: left for the core's reading to refuse
        {"\u00D6S 5", "5", ATS},
        {"5 \u00D6s", "5", ATS},
        {"S 13", "13", ATS},
        {"Ptas 166", "166", ESP},
        {"166 PTAS", "166", ESP},
        {"Esc. 200", "200", PTE},
        {"200 Esc.", "200", PTE},
        {"\u0192 2,20", "2,20", NLG},
        {"FB 40", "40", BEF},
        {"Lit 1936", "1936", ITL},
        {"1936 L.", "1936", ITL},
        {"F 6,56", "6,56", FRF},
        {"6,56 f", "6,56", FRF},
        {"Fmk 5", "5", FIM},
        {"5 FMK", "5", FIM},
        {"'1234,56", "1234,56", -1},
        {"=\"1.234,56\"", "1.234,56", -1},
        {"= \"DM 1\"", "= \"DM 1\"", -1},
        {"-", "0", -1},
        {"- \u20AC", "0", Euro},
        {"DM -", "0", DEM},
        {"--", "", -1},
        {"\u202F5\u202F", "5", -1},
        {"\u202F-5 DM\u00A0", "-5", DEM},
        {"\u20AC 5 DM", "", -1},
        {"DM 5 \u20AC", "", -1},
        // The letter rule looks at the symbol's end that meets the text.
        {"\u00F6Sx 5", "\u00F6Sx 5", -1},
        {"5 xEsc.", "5 xEsc.", -1},
        {"\u00F6S5", "5", ATS},
    };
    for (const auto& c : cases) {
        std::string number;
        int currency = -2;
        const bool read = loose.Read(c.text, number, currency);
        EXPECT_EQ(read, !c.number.empty()) << c.text;
        if (!read) continue;
        EXPECT_EQ(number, c.number) << c.text;
        EXPECT_EQ(currency, c.currency) << c.text;
    }
    EXPECT_EQ(loose.Currency("\u20AC"), Euro);
    EXPECT_EQ(loose.Currency("lit."), ITL);
    EXPECT_EQ(loose.Currency("XEU"), std::nullopt);
    // In Windows-1252 the symbols are its own bytes.
    std::string number;
    int currency = -1;
    EXPECT_TRUE(LooseAmounts(Encoding::Windows1252).Read("5 \x80", number, currency));
    EXPECT_EQ(currency, Euro);
}

}  // namespace
}  // namespace ambimint
