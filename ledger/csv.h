// Reading and writing CSV (RFC 4180) so that a file comes out byte for byte
// as it went in: the reader hands on each record's bytes as they were read,
// up to its line ending, and unescapes only the fields asked for; the writer
// appends new fields, quoted where needed, before that line ending.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fastroute.h"
#include "ledger/encoding.h"

namespace ambimint {

// A field longer than this is not held: its text is dropped and flagged.
inline constexpr size_t kMaxFieldBytes = 1 << 20;
// A record (its line ending not counted) longer than this is flagged; a
// header of more columns than this is not held: memory stays bounded.
inline constexpr size_t kMaxRecordBytes = 1 << 20;
inline constexpr int kMaxColumns = 1 << 16;

// Where the reader hands on a record's own bytes.
class RawSink {
public:
    virtual ~RawSink() = default;
    virtual void Raw(std::string_view bytes) = 0;
};

class StringSink : public RawSink {
public:
    void Raw(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

class BackgroundWriter;

// Buffered writing to a FILE; the first failed write sets failed() and
// drops everything after it. Memory stays at one buffer of 64 KiB.
class CsvOutput : public RawSink {
public:
    explicit CsvOutput(std::FILE* file);
    // Appends to `target` instead, which never fails.
    explicit CsvOutput(std::string& target);
    // Everything written from now on goes out as UTF-16 (it is UTF-8 here).
    void WriteUtf16(bool bigEndian) { utf16_.emplace(bigEndian); }
    void Raw(std::string_view bytes) override;
    // Whole records' bytes, after all before them: nothing of them or
    // before them is taken back. `bytes` may be left with other contents.
    void Hand(std::string& bytes);
    // From now on its writes to the FILE go to `writer`, and the thread
    // that writes goes on meanwhile; nullptr: it writes them itself again,
    // once the writer has written all (a failure there is its failure).
    void WriteInBackground(BackgroundWriter* writer);
    std::FILE* file() const { return file_; }  // nullptr when it appends to a string
    // One more field: the delimiter, then the text, quoted (with doubled
    // quotes) when it holds the delimiter, a quote, CR or LF.
    //   ("1,5", ',') -> ,"1,5"     ("say \"x\"", ';') -> ;"say ""x"""
    //   ("40", ';')  -> ;40
    void AppendField(std::string_view text, std::string_view delimiter);
    void AppendField(std::string_view text, char delimiter) { AppendField(text, std::string_view(&delimiter, 1)); }
    // Fields known to need no quotes (number texts whose decimal symbol
    // is not the delimiter), each after a delimiter, without looking:
    //   ("1.00", "2") with ';' -> ;1.00;2
    void AppendPlainFields(std::span<const PaddedText> texts, std::string_view delimiter);
    void AppendPlainFields(std::span<const PaddedText> texts, char delimiter)
    {
        AppendPlainFields(texts, std::string_view(&delimiter, 1));
    }
    // A record starts here: DropRecord takes back what was written of it
    // since, up to kHeldBytes; a record longer than that (one refused as
    // too long) goes out as it comes.
    void MarkRecord();
    // False when some of the record's bytes had to go out.
    bool DropRecord();
    // The record is whole: nothing of it is taken back any more.
    void KeepRecord() { Release(); }
    static constexpr size_t kHeldBytes = 1 << 20;
    bool Flush();  // writes the buffer and flushes the FILE
    bool failed() const;
    int error() const { return error_; }  // errno of the failed write

private:
    static constexpr size_t kBufferBytes = 1 << 16;
    void Write();
    void Release();  // the record's held bytes out, and its mark gone
    void Put(const char* bytes, size_t n);
    void Fail();
    std::FILE* file_ = nullptr;
    BackgroundWriter* background_ = nullptr;
    std::string* target_ = nullptr;
    std::optional<Utf16Encoder> utf16_;
    std::string encoded_;
    std::unique_ptr<char[]> buffer_;
    size_t size_ = 0;
    bool marked_ = false;    // mark_ (and held_) are the record's
    size_t mark_ = 0;        // where the record starts in the buffer
    std::string held_;       // its bytes before the buffer's, when it outgrew it
    size_t targetMark_ = 0;  // where it starts in target_
    bool failed_ = false;
    int error_ = 0;
};

struct CsvField {
    std::string text;      // unescaped: quotes removed, doubled quotes single
    bool present = false;  // the record has this column
    bool quoted = false;   // it began with a quote
    bool tooLong = false;  // over kMaxFieldBytes; text is empty
};

struct CsvRecord {
    uint64_t line = 0;            // input line the record starts on, from 1
    int fieldCount = 0;           // at most INT_MAX, however many there are
    uint64_t bytes = 0;           // the record's own bytes, the line ending not counted
    bool tooManyColumns = false;  // kept whole: more than kMaxColumns, the rest not held
    bool tooLong = false;         // kept whole: more than kMaxRecordBytes of text, the rest not held
    std::string_view ending;      // "\r\n", "\n", "\r", or "" at the end of input
    bool blank = false;           // no byte before the line ending
    bool unclosedQuote = false;   // the input ended inside a quoted field
    std::vector<CsvField> kept;   // one per kept column, in KeepColumns order
};

// Streams records from a FILE. A leading UTF-8 byte-order mark is passed
// on with the first record's bytes but kept out of its first field. A line ending is CRLF, LF or a lone CR
// outside quotes; inside quotes every byte belongs to the field. Lenient
// where RFC 4180 is broken: a quote inside an unquoted field, or text after
// a closing quote, is taken as it stands.
//   a,"b ""c""",d\r\n -> fields a | b "c" | d, ending "\r\n"
//   "x\ny"\n          -> one field "x\ny" spanning lines 1-2, ending "\n"
class CsvReader {
public:
    // `chunkBytes`: how much is read at a time (tests make it small to put
    // every byte on a chunk's edge).
    CsvReader(std::FILE* in, char delimiter, size_t chunkBytes = 1 << 20);
    // `delimiter`: the bytes of one character, as the source gives them.
    CsvReader(ByteSource& in, std::string_view delimiter, size_t chunkBytes = 1 << 20);
    // 0-based columns whose text each record should carry, or all of them.
    void KeepColumns(std::vector<int> columns);
    void KeepAll();

    // The next record; its bytes before the line ending go to `raw` (when
    // not null) as they are read, so a record of any length passes through
    // in flat memory. False at the end of the input or on a read error.
    bool Next(CsvRecord& record, RawSink* raw);
    // The bytes of the next line, its line ending included, to `raw`, with
    // no regard to quotes (a bank statement's account lines). False at the end.
    bool PassLine(RawSink& raw);

    // True when no byte is left before the next record (or a read failed).
    bool AtEnd() { return pos_ == end_ && !Fill(); }
    // A reader of a piece that starts after the input's start: no
    // byte-order mark is looked for.
    void NotAtStart() { atStart_ = false; }
    // The line the next record starts on.
    uint64_t line() const { return line_; }
    // The bytes read but not yet taken up by a record, handed over: the
    // reader then goes on with what its source gives next.
    std::string TakeBuffered();

    bool readFailed() const { return readFailed_; }
    int readErrno() const { return readErrno_; }
    // Bytes of the input taken up by the records returned so far.
    uint64_t bytesDone() const { return bytesRead_ - static_cast<uint64_t>(end_ - pos_); }

private:
    bool Fill();
    bool Ensure(size_t n, RawSink* raw);
    void EmitRaw(RawSink* raw);
    void StartField(CsvRecord& record);
    void Collect(const char* from, const char* to);
    void EndField();

    std::unique_ptr<FileSource> ownSource_;
    ByteSource* in_;
    std::string delimiter_;
    char lead_;  // the delimiter's first byte
    std::unique_ptr<char[]> buffer_;
    size_t chunkBytes_;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    const char* rawStart_ = nullptr;
    bool atStart_ = true;
    bool eof_ = false;
    bool readFailed_ = false;
    int readErrno_ = 0;
    uint64_t bytesRead_ = 0;
    uint64_t line_ = 1;
    bool keepAll_ = false;
    std::vector<int> slotOfColumn_;  // -1 when not kept
    size_t keptCount_ = 0;
    int column_ = 0;
    CsvField* field_ = nullptr;    // the kept field being read, if any
    CsvRecord* record_ = nullptr;  // the record being read
    size_t keptBytes_ = 0;         // text held for this record when all is kept
};

}  // namespace ambimint
