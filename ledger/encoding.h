// The encodings a ledger may come in. Single-byte ledgers are read and
// written in their own bytes (every CSV mark is ASCII there); UTF-16 ones
// are read as UTF-8 and written back in UTF-16, which loses nothing for a
// valid file. A table for each single-byte one (generated from glibc's
// iconv) and the arithmetic of UTF-16: the same answers on every platform,
// no converter state to carry. A byte a single-byte encoding leaves
// undefined is bad text, as an invalid UTF-8 sequence is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ambimint {

enum class Encoding {
    Utf8,
    Windows1252,
    Latin1,
    Latin9,
    Utf16,
    Utf16LE,
    Utf16BE,
    Cp850,
    Cp437,
    Windows1250,
    Latin2,
    Windows1251,
    Windows1253,
    Greek,
    Windows1257,
    Baltic,
    MacRoman
};

// "utf-8", "windows-1252" (or "cp1252"), "iso-8859-1" (or "latin1"),
// "iso-8859-15" (or "latin9"), "utf-16", "utf-16le", "utf-16be", "cp850"
// (or "ibm850"), "cp437" (or "ibm437"), "windows-1250" (or "cp1250"),
// "iso-8859-2" (or "latin2"), "windows-1251" (or "cp1251"), "windows-1253"
// (or "cp1253"), "iso-8859-7", "windows-1257" (or "cp1257"), "iso-8859-13"
// (or "latin7"), "mac-roman" (or "macintosh"); any case.
std::optional<Encoding> EncodingNamed(std::string_view name);
std::string_view EncodingName(Encoding encoding);
inline bool IsUtf16(Encoding e) { return e == Encoding::Utf16 || e == Encoding::Utf16LE || e == Encoding::Utf16BE; }

// UTF-8 text in the bytes a ledger of `encoding` is worked on in: the text
// itself for UTF-8 and UTF-16, the single bytes otherwise; nullopt when a
// character has none there or the text is not UTF-8.
//   ("Währung", Windows1252) -> "W\xE4hrung"   ("€", Latin1) -> nullopt
std::optional<std::string> ToWorkingBytes(std::string_view utf8, Encoding encoding);

// A ledger's working bytes as UTF-8 text, for showing them: single bytes
// by their encoding's table, a byte it leaves undefined as U+FFFD; UTF-8
// as it is, bad sequences included (the reader refuses those).
//   ("W\x84hrung", Cp850) -> "Währung"
std::string ToUtf8(std::string_view bytes, Encoding encoding);

// The character `byte` stands for in a single-byte encoding, 0 for none
// (windows-1252's 0x81, 0x8D, 0x8F, 0x90, 0x9D).
char32_t SingleByteCharacter(unsigned char byte, Encoding encoding);

// How many of the first bytes of `bytes` are good text in `encoding` (not
// UTF-16), as DecodingSource reads them: all of them, or those before the
// first character it stops at. Text cut after a line feed is checked piece
// by piece so, with the same answer.
size_t GoodTextLength(std::string_view bytes, Encoding encoding);

// What DecodingSource::problem() says of bad text in `encoding`.
std::string BadTextProblem(Encoding encoding);

// True when utf8 is one character, in any number of bytes: "'", "\u00A0".
bool IsOneCharacter(std::string_view utf8);

// Where the reader gets its bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `max` bytes (at least 4 asked for); 0 at the end or on a failure.
    virtual size_t Read(char* to, size_t max) = 0;
    virtual bool failed() const = 0;
    virtual int error() const = 0;                      // errno of a failed read, 0 for bad text
    virtual std::string problem() const { return {}; }  // what was wrong with the text
};

class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    size_t Read(char* to, size_t max) override;
    bool failed() const override { return failed_; }
    int error() const override { return error_; }

private:
    std::FILE* file_;
    bool failed_ = false;
    int error_ = 0;
};

// Bytes held in memory.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    size_t Read(char* to, size_t max) override;
    bool failed() const override { return false; }
    int error() const override { return 0; }

private:
    std::string_view bytes_;
};

// A source's first bytes, read ahead to look at, handed on again first.
class PrefixedSource : public ByteSource {
public:
    explicit PrefixedSource(ByteSource& inner) : inner_(inner) {}
    // The first line, or as much of it as `max` bytes.
    std::string_view Peek(size_t max);
    size_t Read(char* to, size_t max) override;
    bool failed() const override { return at_ >= prefix_.size() && inner_.failed(); }
    int error() const override { return inner_.error(); }
    std::string problem() const override { return failed() ? inner_.problem() : std::string(); }

private:
    ByteSource& inner_;
    std::string prefix_;
    size_t at_ = 0;
};

// A FILE's bytes checked in `encoding` (nullopt: UTF-8 unless a UTF-16
// byte-order mark says otherwise), UTF-16 turned into UTF-8. Bad text
// stops the reading before the character (the reader knows its line):
//   problem() "is not valid windows-1252; --encoding names the file's encoding"
class DecodingSource : public ByteSource {
public:
    DecodingSource(std::FILE* file, std::optional<Encoding> encoding);
    ~DecodingSource() override;
    size_t Read(char* to, size_t max) override;
    bool failed() const override { return failed_; }
    int error() const override { return error_; }
    std::string problem() const override { return problem_; }
    // The encoding found: Utf16LE or Utf16BE for UTF-16, never Utf16.
    Encoding encoding() const { return encoding_; }
    // The file's bytes read so far (a little ahead of those handed on).
    uint64_t bytesRead() const { return bytesRead_; }
    // From now on the file's bytes are handed on as they are, unchecked
    // (the reader of each piece checks it: GoodTextLength); bad text found
    // ahead is handed on too. Not for UTF-16, whose bytes are turned.
    void PassThrough();

private:
    bool FillRaw();
    bool Decode();  // the next piece into decoded_; false at the end or on a failure
    void Bad();

    std::FILE* file_;
    Encoding encoding_;
    std::unique_ptr<unsigned char[]> raw_;
    size_t rawPos_ = 0, rawEnd_ = 0;
    uint64_t bytesRead_ = 0;
    std::unique_ptr<unsigned char[]> decoded_;
    size_t decodedPos_ = 0, decodedEnd_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    bool passThrough_ = false;
    int error_ = 0;
    std::string problem_;
};

// UTF-8 written out as UTF-16 in the given byte order; a sequence cut by
// the end of one call is finished by the next.
class Utf16Encoder {
public:
    explicit Utf16Encoder(bool bigEndian) : bigEndian_(bigEndian) {}
    void Encode(std::string_view utf8, std::string& out);

private:
    bool bigEndian_;
    char carry_[4] = {};
    size_t carried_ = 0;
};

}  // namespace ambimint
