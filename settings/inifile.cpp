#include "inifile.h"

#include <QList>
#include <QStringDecoder>

namespace ambimint {
namespace {

const QByteArray kByteOrderMark("\xef\xbb\xbf");

// One physical line: its text and the line end after it ("", "\n", "\r\n",
// or "\r" alone, which QSettings also ends a line at).
struct Line {
    QByteArray text;
    QByteArray end;
};

QList<Line> SplitLines(const QByteArray& content)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype textEnd = start;
        while (textEnd < content.size() && content[textEnd] != '\n' && content[textEnd] != '\r') ++textEnd;
        if (textEnd == content.size()) {
            lines.append({content.mid(start), {}});
            break;
        }
        const qsizetype next = content[textEnd] == '\r' && textEnd + 1 < content.size() && content[textEnd + 1] == '\n'
                                   ? textEnd + 2
                                   : textEnd + 1;
        lines.append({content.mid(start, textEnd - start), content.mid(textEnd, next - textEnd)});
        start = next;
    }
    return lines;
}

QByteArrayView LeftTrimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
    return text;
}

// QSettings' reading of a key: "\" stands for "/", %XX and %UXXXX for characters.
QString UnescapedKey(QByteArrayView key)
{
    const QString decoded = QString::fromUtf8(key);
    QString result;
    for (qsizetype i = 0; i < decoded.size();) {
        const QChar ch = decoded[i];
        if (ch == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != QLatin1Char('%') || i == decoded.size() - 1) {
            result += ch;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        qsizetype digits = 2;
        if (decoded[first] == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code = first + digits <= decoded.size()
                                ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16)
                                : 0;
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

// The section a "[...]" line opens, as QSettings names it ("" for General).
QString SectionOf(QByteArrayView line)
{
    qsizetype close = line.indexOf(']');
    if (close < 0) close = line.size();
    const QByteArrayView name = line.first(close).sliced(1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0) return {};
    if (name.compare("%general", Qt::CaseInsensitive) == 0) return QString::fromLatin1(name.sliced(1));
    return UnescapedKey(name);
}

// Where a value's text lies in its line: after "=", up to a ";" outside
// quotes, without the spaces around it.
std::pair<qsizetype, qsizetype> ValueSpan(const QByteArray& line, qsizetype equals)
{
    qsizetype end = equals + 1;
    bool quoted = false;
    while (end < line.size() && (quoted || line[end] != ';')) {
        if (line[end] == '"') quoted = !quoted;
        ++end;
    }
    qsizetype begin = equals + 1;
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    return {begin, end};
}

}  // namespace

QByteArray IniEscapedKey(const QString& key)
{
    QByteArray result;
    for (const QChar qch : key) {
        const char16_t ch = qch.unicode();
        if (ch == u'/') {
            result += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                   ch == u'_' || ch == u'-' || ch == u'.') {
            result += static_cast<char>(ch);
        } else if (ch <= 0xFF) {
            result += '%' + QByteArray::number(ch, 16).toUpper().rightJustified(2, '0');
        } else {
            result += "%U" + QByteArray::number(ch, 16).toUpper().rightJustified(4, '0');
        }
    }
    return result;
}

QByteArray WithIniValue(const QByteArray& content, const QString& section, const QString& name, const QByteArray& text)
{
    QList<Line> lines = SplitLines(content);
    QByteArray lineEnd = "\n";
    for (const Line& line : lines) {
        if (!line.end.isEmpty()) {
            lineEnd = line.end;
            break;
        }
    }
    qsizetype match = -1;       // the last line holding the value
    qsizetype sectionEnd = -1;  // the last header or value line of the section
    bool inSection = section.isEmpty();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArrayView trimmed = LeftTrimmed(lines[i].text);
        if (i == 0 && trimmed.startsWith(kByteOrderMark)) trimmed = LeftTrimmed(trimmed.sliced(3));
        if (trimmed.startsWith('[')) {
            inSection = SectionOf(trimmed) == section;
            if (inSection) sectionEnd = i;
            continue;
        }
        if (!inSection || trimmed.startsWith(';') || trimmed.startsWith('#')) continue;
        const qsizetype equals = trimmed.indexOf('=');
        if (equals < 0) continue;
        sectionEnd = i;
        if (UnescapedKey(trimmed.first(equals).trimmed()) == name) match = i;
    }

    if (match >= 0) {
        QByteArray& line = lines[match].text;
        const auto [begin, end] = ValueSpan(line, line.indexOf('='));
        line = line.first(begin) + text + line.sliced(end);
    } else {
        const QByteArray entry = IniEscapedKey(name) + '=' + text;
        if (sectionEnd >= 0) {
            if (lines[sectionEnd].end.isEmpty()) lines[sectionEnd].end = lineEnd;
            lines.insert(sectionEnd + 1, {entry, lineEnd});
        } else {
            if (!lines.isEmpty()) {
                if (lines.last().end.isEmpty()) lines.last().end = lineEnd;
                if (!LeftTrimmed(lines.last().text).isEmpty()) lines.append({{}, lineEnd});
            }
            if (!section.isEmpty()) lines.append({'[' + IniEscapedKey(section) + ']', lineEnd});
            lines.append({entry, lineEnd});
        }
    }
    QByteArray result;
    result.reserve(content.size() + text.size() + 64);
    for (const Line& line : lines) result += line.text + line.end;
    return result;
}

QByteArray ForQSettings(const QByteArray& content)
{
    QByteArray result = content.startsWith(kByteOrderMark) ? content.sliced(3) : content;
    bool lineStart = true;
    for (char& c : result) {
        if (lineStart && c == '#') c = ';';
        if (c == '\n' || c == '\r')
            lineStart = true;
        else if (c != ' ' && c != '\t')
            lineStart = false;
    }
    return result;
}

bool IsPlainText(const QByteArray& content)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(content);
    if (decoder.hasError()) return false;
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n')) ||
            c.unicode() == 0x7f)
            return false;
    return true;
}

}  // namespace ambimint
