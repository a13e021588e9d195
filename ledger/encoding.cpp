#include "encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/currency.h"

namespace ambimint {
namespace {

constexpr size_t kRawBytes = 1 << 16;
constexpr size_t kDecodedBytes = 1 << 16;

#include "single_byte_tables.inc"

// What the bytes from 0x80 up stand for in a single-byte encoding (those
// below are ASCII), 0 where nothing; nullptr for UTF-8 and UTF-16.
const char32_t* HighHalf(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Windows1252: return kWindows1252;
    case Encoding::Latin1: return kLatin1;
    case Encoding::Latin9: return kLatin9;
    case Encoding::Cp850: return kCp850;
    case Encoding::Cp437: return kCp437;
    case Encoding::Windows1250: return kWindows1250;
    case Encoding::Latin2: return kLatin2;
    case Encoding::Windows1251: return kWindows1251;
    case Encoding::Windows1253: return kWindows1253;
    case Encoding::Greek: return kGreek;
    case Encoding::Windows1257: return kWindows1257;
    case Encoding::Baltic: return kBaltic;
    case Encoding::MacRoman: return kMacRoman;
    case Encoding::Utf8:
    case Encoding::Utf16:
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: break;
    }
    return nullptr;
}

// The length of the UTF-8 sequence at p (have bytes there), 0 when it is
// not one (overlong forms, surrogates and values past U+10FFFF included),
// or when it is cut short.
size_t SequenceLength(const unsigned char* p, size_t have)
{
    // Reads p[0] unconditionally, so `have` must be at least 1.
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t length;
    // Narrowing the second byte is enough to refuse the bad ranges: E0 80..9F and F0 80..8F would
    // be overlong, ED A0..BF surrogates, F4 90..BF past U+10FFFF. C0 and C1 could only start
    // overlong forms, so no branch takes them.
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (have < length || p[1] < low || p[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return length;
}

// Takes only a sequence that SequenceLength accepted. The mask 0x7F >> length strips the length
// bits from the lead byte: for E2 82 AC it is 0x0F, leaving 2, and two steps of six bits give 0x82
// and then 0x20AC.
char32_t DecodeSequence(const unsigned char* p, size_t length)
{
    if (length == 1) return p[0];
    char32_t cp = p[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    return cp;
}

// `out` needs room for four bytes. Surrogates are not checked for here; Decode refuses unpaired
// ones before it calls.
size_t EncodeUtf8(char32_t cp, unsigned char* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

// The byte for cp in a single-byte encoding, or -1.
int SingleByte(char32_t cp, const char32_t* high)
{
    if (cp < 0x80) return static_cast<int>(cp);
    for (int i = 0; i < 128; ++i)
        if (high[i] == cp) return 0x80 + i;
    return -1;
}

}  // namespace

std::optional<Encoding> EncodingNamed(std::string_view name)
{
    static constexpr std::pair<std::string_view, Encoding> kNames[] = {
        {"utf-8", Encoding::Utf8},
        {"utf8", Encoding::Utf8},
        {"windows-1252", Encoding::Windows1252},
        {"cp1252", Encoding::Windows1252},
        {"iso-8859-1", Encoding::Latin1},
        {"latin1", Encoding::Latin1},
        {"iso-8859-15", Encoding::Latin9},
        {"latin9", Encoding::Latin9},
        {"utf-16", Encoding::Utf16},
        {"utf-16le", Encoding::Utf16LE},
        {"utf-16be", Encoding::Utf16BE},
        {"cp850", Encoding::Cp850},
        {"ibm850", Encoding::Cp850},
        {"cp437", Encoding::Cp437},
        {"ibm437", Encoding::Cp437},
        {"windows-1250", Encoding::Windows1250},
        {"cp1250", Encoding::Windows1250},
        {"iso-8859-2", Encoding::Latin2},
        {"latin2", Encoding::Latin2},
        {"windows-1251", Encoding::Windows1251},
        {"cp1251", Encoding::Windows1251},
        {"windows-1253", Encoding::Windows1253},
        {"cp1253", Encoding::Windows1253},
        {"iso-8859-7", Encoding::Greek},
        {"windows-1257", Encoding::Windows1257},
        {"cp1257", Encoding::Windows1257},
        {"iso-8859-13", Encoding::Baltic},
        {"latin7", Encoding::Baltic},
        {"mac-roman", Encoding::MacRoman},
        {"macintosh", Encoding::MacRoman},
    };
    for (const auto& [known, encoding] : kNames)
        if (EqualsIgnoringCase(name, known)) return encoding;
    return std::nullopt;
}

std::string_view EncodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Windows1252: return "windows-1252";
    case Encoding::Latin1: return "ISO-8859-1";
    case Encoding::Latin9: return "ISO-8859-15";
    case Encoding::Utf16: return "UTF-16";
    case Encoding::Utf16LE: return "UTF-16LE";
    case Encoding::Utf16BE: return "UTF-16BE";
    case Encoding::Cp850: return "CP850";
    case Encoding::Cp437: return "CP437";
    case Encoding::Windows1250: return "windows-1250";
    case Encoding::Latin2: return "ISO-8859-2";
    case Encoding::Windows1251: return "windows-1251";
    case Encoding::Windows1253: return "windows-1253";
    case Encoding::Greek: return "ISO-8859-7";
    case Encoding::Windows1257: return "windows-1257";
    case Encoding::Baltic: return "ISO-8859-13";
    case Encoding::MacRoman: return "mac-roman";
    }
    return "UTF-8";
}

std::optional<std::string> ToWorkingBytes(std::string_view utf8, Encoding encoding)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const char32_t* high = HighHalf(encoding);
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = SequenceLength(p + i, utf8.size() - i);
        if (length == 0) return std::nullopt;
        if (high == nullptr) {
            out.append(utf8.substr(i, length));
        } else {
            const int byte = SingleByte(DecodeSequence(p + i, length), high);
            if (byte < 0) return std::nullopt;
            out += static_cast<char>(byte);
        }
        i += length;
    }
    return out;
}

char32_t SingleByteCharacter(unsigned char byte, Encoding encoding)
{
    const char32_t* high = HighHalf(encoding);
    return byte < 0x80 || high == nullptr ? byte : high[byte - 0x80];
}

std::string ToUtf8(std::string_view bytes, Encoding encoding)
{
    if (HighHalf(encoding) == nullptr) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const char32_t cp = SingleByteCharacter(byte, encoding);
        unsigned char utf8[4];
        out.append(reinterpret_cast<const char*>(utf8), EncodeUtf8(cp != 0 || byte == 0 ? cp : 0xFFFD, utf8));
    }
    return out;
}

// The first sequence must span the whole text: C2 A0 passes with 2 == 2, "ab" fails with 1 != 2.
// The empty check comes first because SequenceLength reads a byte straight away.
bool IsOneCharacter(std::string_view utf8)
{
    return !utf8.empty() &&
           SequenceLength(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size()) == utf8.size();
}

size_t FileSource::Read(char* to, size_t max)
{
    if (failed_) return 0;
    const size_t n = std::fread(to, 1, max, file_);
    // Bytes that arrive before an error are still handed on; the failure is recorded only when a
    // read yields nothing.
    if (n == 0 && std::ferror(file_)) {
        failed_ = true;
        error_ = errno != 0 ? errno : EIO;
    }
    return n;
}

// Shrinks its view as it reads and owns nothing, so the bytes must outlive the source.
size_t MemorySource::Read(char* to, size_t max)
{
    const size_t n = std::min(max, bytes_.size());
    std::memcpy(to, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

std::string_view PrefixedSource::Peek(size_t max)
{
    char part[64];
    while (prefix_.size() < max && prefix_.find_first_of("\r\n") == std::string::npos) {
        const size_t n = inner_.Read(part, std::min(sizeof part, max - prefix_.size() + 4));
        if (n == 0) break;
        prefix_.append(part, n);
    }
    return prefix_;
}

size_t PrefixedSource::Read(char* to, size_t max)
{
    if (at_ < prefix_.size()) {
        const size_t n = std::min(max, prefix_.size() - at_);
        std::memcpy(to, prefix_.data() + at_, n);
        at_ += n;
        return n;
    }
    return inner_.Read(to, max);
}

DecodingSource::DecodingSource(std::FILE* file, std::optional<Encoding> encoding)
    : file_(file), encoding_(encoding.value_or(Encoding::Utf8)), raw_(new unsigned char[kRawBytes]),
      decoded_(new unsigned char[kDecodedBytes])
{
    // A named UTF-8 or single-byte encoding needs no look at the file, so nothing is read until
    // the first Read.
    if (encoding && !IsUtf16(*encoding)) return;
    FillRaw();
    const bool little = rawEnd_ >= 2 && raw_[0] == 0xFF && raw_[1] == 0xFE;
    const bool big = rawEnd_ >= 2 && raw_[0] == 0xFE && raw_[1] == 0xFF;
    // Utf16 without a mark becomes little-endian. The mark itself is not skipped: Decode passes it
    // on as EF BB BF, the UTF-8 mark that CsvReader knows.
    if (encoding_ == Encoding::Utf16 || little || big)
        encoding_ = big || encoding_ == Encoding::Utf16BE ? Encoding::Utf16BE : Encoding::Utf16LE;
    // A named byte order wins over the mark: without this line, FE FF would turn a requested
    // UTF-16LE into big-endian. A requested UTF-16BE is already kept by the expression above.
    if (encoding == Encoding::Utf16LE) encoding_ = Encoding::Utf16LE;
}

DecodingSource::~DecodingSource() = default;

// Moves the unread tail to the front before reading on, which invalidates pointers into raw_.
// Decode calls it with fewer than four bytes left, so there is always room to read; a full buffer
// would read nothing and pass for the end of the file.
bool DecodingSource::FillRaw()
{
    if (eof_ || failed_) return false;
    const size_t kept = rawEnd_ - rawPos_;
    if (kept > 0 && rawPos_ > 0) std::memmove(raw_.get(), raw_.get() + rawPos_, kept);
    rawPos_ = 0;
    rawEnd_ = kept;
    const size_t n = std::fread(raw_.get() + kept, 1, kRawBytes - kept, file_);
    rawEnd_ += n;
    bytesRead_ += n;
    if (n == 0) {
        eof_ = true;
        if (std::ferror(file_)) {
            failed_ = true;
            error_ = errno != 0 ? errno : EIO;
        }
    }
    return n > 0;
}

std::string BadTextProblem(Encoding encoding)
{
    return "is not valid " + std::string(EncodingName(encoding)) + "; --encoding names the file's encoding";
}

size_t GoodTextLength(std::string_view bytes, Encoding encoding)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    const char32_t* high = HighHalf(encoding);
    size_t i = 0;
    while (i < n) {
        // ASCII thirty-two bytes at a time: most of a ledger.
        while (i + 32 <= n) {
            uint64_t words[4];
            std::memcpy(words, p + i, sizeof words);
            if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080u) break;
            i += 32;
        }
        while (i < n && p[i] < 0x80) ++i;
        if (i == n) break;
        if (high != nullptr) {
            if (high[p[i] - 0x80] == 0) return i;
            ++i;
        } else {
            const size_t length = SequenceLength(p + i, n - i);
            if (length == 0) return i;
            i += length;
        }
    }
    return n;
}

void DecodingSource::Bad()
{
    failed_ = true;
    error_ = 0;
    problem_ = BadTextProblem(encoding_);
}

void DecodingSource::PassThrough()
{
    passThrough_ = true;
    if (failed_ && error_ == 0) {  // bad text, not a read error: whoever checks the bytes finds it again
        failed_ = false;
        problem_.clear();
    }
}

bool DecodingSource::Decode()
{
    decodedPos_ = decodedEnd_ = 0;
    unsigned char* out = decoded_.get();
    size_t n = 0;
    const bool utf16 = IsUtf16(encoding_);
    const char32_t* high = HighHalf(encoding_);
    while (n + 4 <= kDecodedBytes && !failed_) {
        if (rawEnd_ - rawPos_ < 4 && !eof_) FillRaw();
        const size_t have = rawEnd_ - rawPos_;
        if (have == 0) break;
        const unsigned char* p = raw_.get() + rawPos_;
        if (!utf16 && p[0] < 0x80) {  // a run of ASCII at once, eight bytes at a time
            const size_t most = std::min(have, kDecodedBytes - n);
            size_t run = 1;
            while (run + 8 <= most) {
                uint64_t word;
                std::memcpy(&word, p + run, 8);
                if (word & 0x8080808080808080u) break;
                run += 8;
            }
            while (run < most && p[run] < 0x80) ++run;
            std::memcpy(out + n, p, run);
            n += run;
            rawPos_ += run;
        } else if (high != nullptr && high[p[0] - 0x80] != 0) {
            out[n++] = p[0];
            ++rawPos_;
        } else if (encoding_ == Encoding::Utf8) {
            const size_t length = SequenceLength(p, have);
            if (length == 0) {
                Bad();
                break;
            }
            std::memcpy(out + n, p, length);
            n += length;
            rawPos_ += length;
        } else if (utf16) {
            const bool big = encoding_ == Encoding::Utf16BE;
            auto unit = [&](size_t at) -> char32_t {
                return big ? (char32_t(p[at]) << 8) | p[at + 1] : (char32_t(p[at + 1]) << 8) | p[at];
            };
            if (have < 2) {
                Bad();
                break;
            }
            char32_t cp = unit(0);
            size_t used = 2;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                const char32_t low = have >= 4 ? unit(2) : 0;
                if (low < 0xDC00 || low > 0xDFFF) {
                    Bad();
                    break;
                }
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                used = 4;
            } else if ((cp >= 0xDC00 && cp <= 0xDFFF) || (cp == 0xFFFE && bytesRead_ == have)) {
                Bad();  // a lone low surrogate, or a mark of the other byte order
                break;
            }
            n += EncodeUtf8(cp, out + n);
            rawPos_ += used;
        } else {
            Bad();
            break;
        }
    }
    decodedEnd_ = n;
    return n > 0;
}

size_t DecodingSource::Read(char* to, size_t max)
{
    if (passThrough_) {
        // What was decoded ahead, then what was read ahead, then the file.
        size_t n = std::min(max, decodedEnd_ - decodedPos_);
        if (n > 0) {
            std::memcpy(to, decoded_.get() + decodedPos_, n);
            decodedPos_ += n;
            return n;
        }
        n = std::min(max, rawEnd_ - rawPos_);
        if (n > 0) {
            std::memcpy(to, raw_.get() + rawPos_, n);
            rawPos_ += n;
            return n;
        }
        if (eof_ || failed_) return 0;
        n = std::fread(to, 1, max, file_);
        bytesRead_ += n;
        if (n == 0) {
            eof_ = true;
            if (std::ferror(file_)) {
                failed_ = true;
                error_ = errno != 0 ? errno : EIO;
            }
        }
        return n;
    }
    if (decodedPos_ == decodedEnd_ && !Decode()) return 0;
    const size_t n = std::min(max, decodedEnd_ - decodedPos_);
    std::memcpy(to, decoded_.get() + decodedPos_, n);
    decodedPos_ += n;
    return n;
}

void Utf16Encoder::Encode(std::string_view utf8, std::string& out)
{
    auto put = [&](char32_t unit) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += bigEndian_ ? high : low;
        out += bigEndian_ ? low : high;
    };
    // A stray continuation byte counts as length 1, so the loop below still moves on and writes
    // U+FFFD for it.
    auto leadLength = [](unsigned char c) -> size_t { return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1; };
    // One whole sequence (as the lead byte tells its length) to UTF-16.
    auto encode = [&](const unsigned char* p, size_t length) {
        if (SequenceLength(p, length) != length) {
            put(0xFFFD);  // never made by the reader, which checks its input
            return;
        }
        const char32_t cp = DecodeSequence(p, length);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
            // give DE00.
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    };
    // No UTF-8 sequence takes more than two output bytes per input byte; the extra 8 covers a
    // carried sequence.
    out.reserve(out.size() + 2 * utf8.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t i = 0;
    if (carried_ > 0) {  // finish the sequence the last piece cut
        const size_t need = leadLength(static_cast<unsigned char>(carry_[0]));
        while (carried_ < need && i < utf8.size()) carry_[carried_++] = utf8[i++];
        // This piece was too short as well; its bytes stay in carry_ for the next call.
        if (carried_ < need) return;
        encode(reinterpret_cast<const unsigned char*>(carry_), carried_);
        carried_ = 0;
    }
    while (i < utf8.size()) {
        if (p[i] < 0x80) {
            put(p[i++]);
            continue;
        }
        const size_t need = leadLength(p[i]);
        if (i + need > utf8.size()) {
            // With the euro sign split as E2 | 82 AC, E2 is kept here and the next call completes
            // it. At most three bytes are carried, so carry_ has room.
            carried_ = utf8.size() - i;
            std::memcpy(carry_, p + i, carried_);
            return;
        }
        encode(p + i, need);
        i += need;
    }
}

}  // namespace ambimint
