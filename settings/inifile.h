// The bytes of an INI file in QSettings' format, changed one value at a time
// with everything else kept as it was: comments (";" and "#"), blank lines,
// a byte-order mark, other sections and values, the file's line ends.
#pragma once

#include <QByteArray>
#include <QString>

namespace ambimint {

// A section or value name as QSettings writes it:
//   "Ambimint v1.0" -> "Ambimint%20v1.0", "Copy rounded" -> "Copy%20rounded"
QByteArray IniEscapedKey(const QString& key);

// `content` with the value `section`/`name` set to `text`, a plain integer
// text. The last line that holds the value gets the new text (spacing and a
// trailing "; comment" stay); without one, a line is added after the
// section's last line; without the section, the section is added at the end.
//   "[A]\n; note\nLanguage = 2 ; de\n" -> "[A]\n; note\nLanguage = 3 ; de\n"
//   "# mine\n"                        -> "# mine\n\n[A]\nLanguage=3\n"
// Lines are taken one by one: a value quoted over several lines is not
// followed, so the caller checks the result by reading it back.
QByteArray WithIniValue(const QByteArray& content, const QString& section, const QString& name, const QByteArray& text);

// The content as QSettings is to read it: a line that starts with "#" is a
// comment, as one that starts with ";" is, and a byte-order mark is no line
// of its own (QSettings calls both an error).
QByteArray ForQSettings(const QByteArray& content);

// Text a person could have written: valid UTF-8 (a byte-order mark first
// allowed) without control characters other than tab, CR and LF.
bool IsPlainText(const QByteArray& content);

}  // namespace ambimint
