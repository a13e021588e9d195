#include "csv.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "ledger/background_writer.h"

namespace ambimint {
namespace {

bool NeedsQuotes(std::string_view text, std::string_view delimiter)
{
    if (delimiter.size() > 1 && text.find(delimiter) != std::string_view::npos) return true;
    const char lead = delimiter.size() == 1 ? delimiter[0] : '"';
    bool needs = false;  // no early exit: the loop stays branch-free
    for (const char c : text) needs |= (c == lead) | (c == '"') | (c == '\r') | (c == '\n');
    return needs;
}

// Number texts are short, and none is copied by a call: a padded one of up
// to 32 bytes is one 32-byte copy, any other of up to 32 bytes two
// overlapping fixed-size ones, the longest tested first as the 15-digit
// texts are. `to` has room for 32 bytes.
constexpr size_t kWholeCopy = kPaddedRoom;
void CopyText(char* to, PaddedText plain)
{
    const char* from = plain.data();
    const size_t n = plain.size();
    if (plain.padded() && n <= kWholeCopy) {
        std::memcpy(to, from, kWholeCopy);
    } else if (n >= 16) {
        if (n > kWholeCopy) {
            std::memcpy(to, from, n);
            return;
        }
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

}  // namespace

CsvOutput::CsvOutput(std::FILE* file) : file_(file), buffer_(new char[kBufferBytes]) {}
CsvOutput::CsvOutput(std::string& target) : target_(&target), buffer_(new char[kBufferBytes]) {}

void CsvOutput::Raw(std::string_view bytes)
{
    if (failed_) return;
    if (size_ + bytes.size() > kBufferBytes) {
        Write();
        if (bytes.size() > kBufferBytes) {  // a long record's bytes go straight through
            if (marked_ && !(target_ && !utf16_) && held_.size() + bytes.size() <= kHeldBytes) {
                held_.append(bytes);
                return;
            }
            Release();
            Put(bytes.data(), bytes.size());
            return;
        }
    }
    if (!bytes.empty()) std::memcpy(buffer_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void CsvOutput::AppendField(std::string_view text, std::string_view delimiter)
{
    if (failed_) return;
    // At most a delimiter, two quotes and every character doubled.
    const size_t worst = 2 * text.size() + 2 + delimiter.size();
    if (worst > kBufferBytes) {
        std::string field(delimiter);
        field += '"';
        for (const char c : text) field.append(c == '"' ? 2 : 1, c);
        field += '"';
        Raw(field);
        return;
    }
    if (size_ + worst > kBufferBytes) Write();
    char* p = buffer_.get() + size_;
    std::memcpy(p, delimiter.data(), delimiter.size());
    p += delimiter.size();
    if (!NeedsQuotes(text, delimiter)) {
        if (!text.empty()) std::memcpy(p, text.data(), text.size());
        p += text.size();
    } else {
        *p++ = '"';
        for (const char c : text) {
            if (c == '"') *p++ = '"';
            *p++ = c;
        }
        *p++ = '"';
    }
    size_ = static_cast<size_t>(p - buffer_.get());
}

void CsvOutput::AppendPlainFields(std::span<const PaddedText> texts, std::string_view delimiter)
{
    size_t total = 0;
    for (const PaddedText& plain : texts) total += delimiter.size() + plain.size();
    if (failed_ || total + kWholeCopy > kBufferBytes) {
        for (const PaddedText& plain : texts) AppendField(plain, delimiter);
        return;
    }
    if (size_ + total + kWholeCopy > kBufferBytes) Write();
    // One local pointer: the buffer's own fields are not reloaded after
    // every byte stored.
    char* p = buffer_.get() + size_;
    if (delimiter.size() == 1) {
        const char d = delimiter[0];
        for (const PaddedText& plain : texts) {
            *p++ = d;
            CopyText(p, plain);
            p += plain.size();
        }
        size_ += total;
        return;
    }
    for (const PaddedText& plain : texts) {
        std::memcpy(p, delimiter.data(), delimiter.size());
        p += delimiter.size();
        CopyText(p, plain);
        p += plain.size();
    }
    size_ += total;
}

void CsvOutput::Fail()
{
    failed_ = true;
    error_ = errno != 0 ? errno : EIO;
}

void CsvOutput::Put(const char* bytes, size_t n)
{
    if (failed_ || n == 0) return;
    if (utf16_) {
        encoded_.clear();
        utf16_->Encode(std::string_view(bytes, n), encoded_);
        bytes = encoded_.data();
        n = encoded_.size();
    }
    if (target_) {
        target_->append(bytes, n);
        return;
    }
    if (background_) {
        background_->Copy(std::string_view(bytes, n));
        return;
    }
    if (n > 0 && std::fwrite(bytes, 1, n, file_) != n) Fail();
}

void CsvOutput::Hand(std::string& bytes)
{
    if (!background_ || utf16_ || failed()) {
        Raw(bytes);
        return;
    }
    Release();
    Write();
    background_->Hand(bytes);
}

void CsvOutput::WriteInBackground(BackgroundWriter* writer)
{
    if (!file_) return;
    if (writer) {
        Release();
        Write();
    } else if (background_) {
        if (!background_->Finish() && !failed_) {
            failed_ = true;
            error_ = background_->error();
        }
    }
    background_ = writer;
}

bool CsvOutput::failed() const { return failed_ || (background_ && background_->failed()); }

void CsvOutput::Write()
{
    if (!marked_ || (target_ && !utf16_)) {  // a string is cut back instead
        Put(buffer_.get(), size_);
        size_ = 0;
        return;
    }
    // The record's bytes stay until it ends (held_ is empty unless mark_ is 0).
    Put(buffer_.get(), mark_);
    const std::string_view record(buffer_.get() + mark_, size_ - mark_);
    if (held_.size() + record.size() <= kHeldBytes) {
        held_.append(record);
    } else {
        Release();
        Put(record.data(), record.size());
    }
    mark_ = 0;
    size_ = 0;
}

void CsvOutput::Release()
{
    marked_ = false;
    if (held_.empty()) return;
    Put(held_.data(), held_.size());
    held_.clear();
}

void CsvOutput::MarkRecord()
{
    Release();  // what is held came before the buffer
    marked_ = true;
    mark_ = size_;
    if (target_) targetMark_ = target_->size() + size_;
}

bool CsvOutput::DropRecord()
{
    if (!marked_) return false;
    marked_ = false;
    if (target_ && !utf16_) {
        Write();
        target_->resize(targetMark_);
        return true;
    }
    held_.clear();
    size_ = mark_;
    return true;
}

bool CsvOutput::Flush()
{
    Release();
    Write();
    if (!failed_ && file_ && std::fflush(file_) != 0) Fail();
    return !failed_;
}

CsvReader::CsvReader(std::FILE* in, char delimiter, size_t chunkBytes)
    : CsvReader(*new FileSource(in), std::string_view(&delimiter, 1), chunkBytes)
{
    ownSource_.reset(static_cast<FileSource*>(in_));
}

// Room past a chunk for the few bytes Ensure keeps from the one before.
constexpr size_t kKeptRoom = 8;

CsvReader::CsvReader(ByteSource& in, std::string_view delimiter, size_t chunkBytes)
    : in_(&in), delimiter_(delimiter.empty() ? std::string_view(",") : delimiter), lead_(delimiter_[0]),
      buffer_(new char[(chunkBytes > 0 ? chunkBytes : 1) + kKeptRoom]), chunkBytes_(chunkBytes > 0 ? chunkBytes : 1)
{}

void CsvReader::KeepColumns(std::vector<int> columns)
{
    keepAll_ = false;
    slotOfColumn_.clear();
    for (size_t slot = 0; slot < columns.size(); ++slot) {
        const int column = columns[slot];
        if (column < 0) continue;
        if (slotOfColumn_.size() <= static_cast<size_t>(column))
            slotOfColumn_.resize(static_cast<size_t>(column) + 1, -1);
        slotOfColumn_[static_cast<size_t>(column)] = static_cast<int>(slot);
    }
    keptCount_ = columns.size();
}

void CsvReader::KeepAll() { keepAll_ = true; }

bool CsvReader::Fill()
{
    if (eof_ || readFailed_) return false;
    const size_t n = in_->Read(buffer_.get(), chunkBytes_);
    if (n == 0) {
        if (in_->failed()) {
            readFailed_ = true;
            readErrno_ = in_->error();
        }
        eof_ = true;
        return false;
    }
    pos_ = buffer_.get();
    end_ = pos_ + n;
    bytesRead_ += n;
    return true;
}

// At least n bytes from pos_ (n <= kKeptRoom), the bytes before pos_ handed
// on first; false when the input ends sooner.
bool CsvReader::Ensure(size_t n, RawSink* raw)
{
    while (static_cast<size_t>(end_ - pos_) < n) {
        if (eof_ || readFailed_) return false;
        EmitRaw(raw);
        const size_t kept = static_cast<size_t>(end_ - pos_);
        std::memmove(buffer_.get(), pos_, kept);
        const size_t got = in_->Read(buffer_.get() + kept, chunkBytes_);
        pos_ = rawStart_ = buffer_.get();
        end_ = pos_ + kept + got;
        bytesRead_ += got;
        if (got == 0) {
            eof_ = true;
            if (in_->failed()) {
                readFailed_ = true;
                readErrno_ = in_->error();
            }
            return false;
        }
    }
    return true;
}

void CsvReader::EmitRaw(RawSink* raw)
{
    if (pos_ > rawStart_) {
        const size_t n = static_cast<size_t>(pos_ - rawStart_);
        if (record_) record_->bytes += n;
        if (raw) raw->Raw(std::string_view(rawStart_, n));
    }
    rawStart_ = pos_;
}

std::string CsvReader::TakeBuffered()
{
    std::string rest(pos_, static_cast<size_t>(end_ - pos_));
    pos_ = rawStart_ = end_;
    return rest;
}

bool CsvReader::PassLine(RawSink& raw)
{
    if (pos_ == end_ && !Fill()) return false;
    atStart_ = false;
    record_ = nullptr;
    rawStart_ = pos_;
    for (;;) {
        if (pos_ == end_) {
            EmitRaw(&raw);
            if (!Fill()) return true;
            rawStart_ = pos_;
        }
        const char* p = pos_;
        while (p < end_ && *p != '\n' && *p != '\r') ++p;
        pos_ = p;
        if (p == end_) continue;
        ++pos_;
        ++line_;
        if (*p == '\r') {
            if (pos_ == end_) {
                EmitRaw(&raw);
                if (!Fill()) return true;
                rawStart_ = pos_;
            }
            if (*pos_ == '\n') ++pos_;
        }
        EmitRaw(&raw);
        return true;
    }
}

void CsvReader::StartField(CsvRecord& record)
{
    field_ = nullptr;
    if (keepAll_) {
        if (column_ >= kMaxColumns) {
            record.tooManyColumns = true;
            return;
        }
        if (record.tooLong) return;
        if (record.kept.size() <= static_cast<size_t>(column_)) record.kept.resize(static_cast<size_t>(column_) + 1);
        field_ = &record.kept[static_cast<size_t>(column_)];
    } else if (static_cast<size_t>(column_) < slotOfColumn_.size() &&
               slotOfColumn_[static_cast<size_t>(column_)] >= 0) {
        field_ = &record.kept[static_cast<size_t>(slotOfColumn_[static_cast<size_t>(column_)])];
    }
    if (field_) {
        field_->present = true;
        field_->quoted = false;
    }
}

void CsvReader::Collect(const char* from, const char* to)
{
    if (!field_ || field_->tooLong || from == to) return;
    const size_t length = static_cast<size_t>(to - from);
    if (keepAll_) {  // every field held: a bound on them all
        keptBytes_ += length;
        if (keptBytes_ > kMaxRecordBytes) {
            record_->tooLong = true;
            field_ = nullptr;
            return;
        }
    }
    if (field_->text.size() + length > kMaxFieldBytes) {
        field_->tooLong = true;
        std::string().swap(field_->text);
        return;
    }
    field_->text.append(from, length);
}

bool CsvReader::Next(CsvRecord& record, RawSink* raw)
{
    record.line = line_;  // also for a read that fails at once
    if (pos_ == end_ && !Fill()) return false;
    record.fieldCount = 0;
    record.ending = {};
    record.blank = false;
    record.unclosedQuote = false;
    record.bytes = 0;
    record.tooManyColumns = false;
    record.tooLong = false;
    record_ = &record;
    keptBytes_ = 0;
    if (!keepAll_) record.kept.resize(keptCount_);
    for (CsvField& field : record.kept) {
        field.text.clear();
        field.present = false;
        field.tooLong = false;
    }
    rawStart_ = pos_;
    bool consumed = false;  // a byte of this record before its line ending
    column_ = 0;
    StartField(record);

    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted } state = State::FieldStart;
    // A UTF-8 byte-order mark passes through but is no part of the first
    // field; it may be cut by the end of a read like any other bytes.
    if (atStart_) {
        atStart_ = false;
        static constexpr char kMark[] = "\xEF\xBB\xBF";
        size_t matched = 0;
        while (matched < 3) {
            if (pos_ == end_) {
                EmitRaw(raw);
                if (!Fill()) break;
                rawStart_ = pos_;
            }
            if (*pos_ != kMark[matched]) break;
            ++pos_;
            ++matched;
        }
        if (matched > 0) consumed = true;
        if (matched > 0 && matched < 3) {  // not a mark after all: text
            Collect(kMark, kMark + matched);
            state = State::Unquoted;
        }
    }
    for (;;) {
        if (pos_ == end_) {
            EmitRaw(raw);
            if (!Fill()) {
                if (readFailed_) return false;
                record.unclosedQuote = state == State::Quoted;
                record.fieldCount = column_ + 1;
                record.tooLong |= record.bytes > kMaxRecordBytes;
                field_ = nullptr;
                record_ = nullptr;
                return true;  // the last record, without a line ending
            }
            rawStart_ = pos_;
        }
        switch (state) {
        case State::FieldStart:
            if (*pos_ == '"') {
                ++pos_;
                consumed = true;
                if (field_) field_->quoted = true;
                state = State::Quoted;
            } else {
                state = State::Unquoted;
            }
            break;
        case State::Quoted: {
            const char* quote = static_cast<const char*>(std::memchr(pos_, '"', static_cast<size_t>(end_ - pos_)));
            const char* stop = quote ? quote : end_;
            line_ += static_cast<uint64_t>(std::count(pos_, stop, '\n'));
            Collect(pos_, stop);
            pos_ = quote ? quote + 1 : end_;
            consumed = true;
            if (quote) state = State::QuoteInQuoted;
            break;
        }
        case State::QuoteInQuoted:
            if (*pos_ == '"') {  // a doubled quote stands for one
                Collect(pos_, pos_ + 1);
                ++pos_;
                state = State::Quoted;
            } else {
                state = State::Unquoted;
            }
            break;
        case State::Unquoted: {
            const char* p = pos_;
            while (p < end_ && *p != lead_ && *p != '\n' && *p != '\r') ++p;
            Collect(pos_, p);
            if (p > pos_) consumed = true;
            pos_ = p;
            if (p == end_) break;
            if (*p == lead_) {
                if (delimiter_.size() > 1 &&
                    (!Ensure(delimiter_.size(), raw) || std::memcmp(pos_, delimiter_.data(), delimiter_.size()) != 0)) {
                    Collect(pos_, pos_ + 1);  // the first byte of another character
                    ++pos_;
                    consumed = true;
                    break;
                }
                pos_ += delimiter_.size();
                consumed = true;
                if (column_ < INT_MAX - 1) ++column_;
                StartField(record);
                state = State::FieldStart;
                break;
            }
            EmitRaw(raw);
            field_ = nullptr;
            record_ = nullptr;
            record.fieldCount = column_ + 1;
            record.tooLong |= record.bytes > kMaxRecordBytes;
            record.blank = !consumed;
            ++line_;
            if (*pos_++ == '\n') {
                record.ending = "\n";
            } else {
                if (pos_ == end_) Fill();
                if (pos_ < end_ && *pos_ == '\n') {
                    ++pos_;
                    record.ending = "\r\n";
                } else {
                    record.ending = "\r";
                }
            }
            rawStart_ = pos_;
            return true;
        }
        }
    }
}

}  // namespace ambimint
