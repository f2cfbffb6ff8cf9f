/*
 * Turns a text list of labels into song sections measured in frames. Reading checks the file and
 * hands its bytes to the parser, which also works on text from elsewhere. Parsing first gathers
 * every label in seconds, then sorts them and decides once for the whole list whether they are
 * markers or regions. Only after that are times checked against the recording's length and
 * converted to frames, since a marker's end depends on its successor.
 */
#include "stems/labelfile.h"

#include "base/zelkerror.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 MAX_FILE_BYTES = 1 << 20;
constexpr double RATE = 44100.0;

} // namespace

std::vector<StemSection> LabelFile::read(const QString &path, long long frames)
{
    QFile file(path);
    if (!file.exists())
        throw ZelkError(path + ": label file not found");
    if (!file.open(QIODevice::ReadOnly))
        throw ZelkError(path + ": " + file.errorString());
    if (file.size() > MAX_FILE_BYTES)
        throw ZelkError(path + ": too large for a list of labels");
    return parse(file.readAll(), path, frames);
}

std::vector<StemSection> LabelFile::parse(const QByteArray &text, const QString &path, long long frames)
{
    struct Label
    {
        double start, end;
        bool point;
        QString name;
        // Kept because sorting loses the file order, and later errors still have to name the line.
        int line;
    };
    std::vector<Label> labels;
    const QStringList lines = QString::fromUtf8(text).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString(lines[i]).remove('\r');
        const QString where = QString("%1:%2: ").arg(path).arg(i + 1);
        if (line.trimmed().isEmpty() || line.startsWith('\\'))
            continue;
        QStringList fields = line.split('\t');
        if (fields.size() == 1)
            fields = line.trimmed().split(QRegularExpression("\\s+"));
        auto number = [&](const QString &field, bool *ok) {
            QString t = field.trimmed();
            t.replace(',', '.');
            const double v = t.toDouble(ok);
            *ok = *ok && std::isfinite(v);
            return v;
        };
        bool ok1 = false, ok2 = false;
        const double start = number(fields.value(0), &ok1);
        if (!ok1)
            throw ZelkError(where + "expected a start time in seconds, found \"" + fields.value(0).left(40) +
                            "\"");
        double end = fields.size() >= 2 ? number(fields[1], &ok2) : start;
        const QString name = (ok2 ? fields.mid(2) : fields.mid(1)).join(' ').simplified();
        // A second field that is no number belongs to the name, and the failed conversion's value
        // must not serve as the end.
        if (!ok2)
            end = start;
        if (start < 0 || end < start)
            throw ZelkError(where + "a label must not start before 0 or end before it starts");
        if (labels.size() >= static_cast<std::size_t>(MAX_SECTIONS))
            throw ZelkError(where + QString("more than %1 labels").arg(MAX_SECTIONS));
        labels.push_back({start, end, end == start, name.left(200), static_cast<int>(i + 1)});
    }
    if (labels.empty())
        throw ZelkError(path + ": holds no labels (lines of START<tab>END<tab>NAME in seconds)");
    // Stable, so of several markers at one time the last in the file keeps its name; the earlier
    // ones get no length and are dropped.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const Label &a, const Label &b) { return a.start < b.start; });
    const bool markers = std::all_of(labels.begin(), labels.end(), [](const Label &l) { return l.point; });
    const double length = static_cast<double>(frames) / RATE;
    std::vector<StemSection> sections;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Label &l = labels[i];
        const QString where = QString("%1:%2: ").arg(path).arg(l.line);
        // Markers at 0, 10 and 25 s in a 40 s recording give 0–10, 10–25 and 25–40.
        double end = markers ? (i + 1 < labels.size() ? labels[i + 1].start : length) : l.end;
        if (!markers && l.point)
            throw ZelkError(where + "a point among regions: give every label a start and an end");
        // An editor rounds the end of the last region a little past the recording.
        if (end > length && end - length < 0.01)
            end = length;
        if (l.start >= length)
            throw ZelkError(
                where +
                QString("starts at %1 s, beyond the end of the stems (%2 s)").arg(l.start).arg(length));
        if (end > length)
            throw ZelkError(where +
                            QString("ends at %1 s, beyond the end of the stems (%2 s)").arg(end).arg(length));
        StemSection section;
        section.start = std::llround(l.start * RATE);
        // Both ends round alike, so regions sharing a time meet at the same frame without gap or
        // overlap.
        section.end = std::min(frames, static_cast<long long>(std::llround(end * RATE)));
        if (section.end <= section.start)
            continue; // two markers at one place
        // Comparing with the last section is enough: starts are sorted and the kept sections do
        // not overlap. Gaps are allowed.
        if (!sections.empty() && section.start < sections.back().end)
            throw ZelkError(where + "overlaps the label before it");
        // Numbered by sections kept, so a dropped label uses up no number.
        section.label = l.name.isEmpty() ? QString("Section %1").arg(sections.size() + 1) : l.name;
        sections.push_back(section);
    }
    if (sections.empty())
        throw ZelkError(path + ": the labels make no section of any length");
    return sections;
}
