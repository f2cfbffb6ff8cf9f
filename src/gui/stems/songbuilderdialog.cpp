/*
 * Takes stem files through analysis and editing to a finished song in one dialog. analyse() does
 * its work on the worker thread and hands the result to analysisDone(), which fills the plan, the
 * envelope and the track list on the GUI thread. build() then copies the edited state and gives it
 * to a second job. Both jobs start through run() and end in finish(), which joins the thread and
 * unlocks the controls. The window tells a running job to stop through _cancelled, and the job
 * answers with queued calls.
 */
#include "gui/stems/songbuilderdialog.h"

#include "base/zelkerror.h"
#include "gui/stems/sectionstrip.h"
#include "songmaker/manifestreader.h"
#include "songmaker/progress.h"
#include "songmaker/songbuilder.h"
#include "songmaker/stemsong.h"
#include "stems/stemanalysis.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each row carries the index of its stem in _stems and its own hue, so both travel with the item
// when the rows are reordered.
constexpr int INDEX_ROLE = Qt::UserRole;
constexpr int HUE_ROLE = Qt::UserRole + 1;

// The builder's steps shown in the dialog; Cancel abandons the build at the next step.
class DialogProgress : public Progress
{
public:
    // Holds the flag by reference, so that a Cancel pressed during the build is seen. The flag has
    // to outlive this object, which it does because the dialog's destructor joins the worker
    // first.
    DialogProgress(const std::atomic<bool> &cancelled, std::function<void(QString, double)> show)
        : Progress(false), _cancelled(cancelled), _show(std::move(show))
    {}

    void begin(const QString &label) override
    {
        _label = label;
        // Reports 0 at once, which also makes the start of a step a point where Cancel takes hold.
        update(0);
    }
    void update(double fraction) override
    {
        // The exception is what carries a cancel out of the builder's code; the job in build()
        // catches it and reports it.
        if (_cancelled.load())
            throw ZelkError(SongBuilderDialog::tr("Cancelled"));
        _show(_label, fraction);
    }
    void end() override {}

private:
    const std::atomic<bool> &_cancelled;
    std::function<void(QString, double)> _show;
    QString _label;
};

} // namespace

SongBuilderDialog::SongBuilderDialog(const QStringList &inputs, QWidget *parent)
    : QDialog(parent), _inputs(inputs)
{
    setWindowTitle(tr("New Song from Stems"));
    auto *layout = new QVBoxLayout(this);

    _status = new QLabel(this);
    _status->setWordWrap(true);
    _progress = new QProgressBar(this);
    // Counts in thousandths, so a fraction of 0.25 shows as 250.
    _progress->setRange(0, 1000);
    _progress->setAccessibleName(tr("Progress"));
    _cancel = new QPushButton(tr("Cancel"), this);
    _cancel->setAccessibleName(tr("Cancel"));
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(_progress, 1);
    progressRow->addWidget(_cancel);
    layout->addWidget(_status);
    layout->addLayout(progressRow);

    auto *form = new QFormLayout;
    _songName = new QLineEdit(this);
    _songName->setAccessibleName(tr("Song name"));
    form->addRow(tr("Song &name:"), _songName);
    layout->addLayout(form);

    _strip = new SectionStrip(this);
    layout->addWidget(_strip, 1);

    auto *sectionRow = new QHBoxLayout;
    _sectionName = new QLineEdit(this);
    _sectionName->setAccessibleName(tr("Section name"));
    auto *sectionLabel = new QLabel(tr("Sec&tion:"), this);
    sectionLabel->setBuddy(_sectionName);
    _split = new QPushButton(tr("S&plit at Cursor"), this);
    _split->setAccessibleName(tr("Split at cursor"));
    _merge = new QPushButton(tr("&Merge with Next"), this);
    _merge->setAccessibleName(tr("Merge with next section"));
    sectionRow->addWidget(sectionLabel);
    sectionRow->addWidget(_sectionName, 1);
    sectionRow->addWidget(_split);
    sectionRow->addWidget(_merge);
    layout->addLayout(sectionRow);

    auto *trackRow = new QHBoxLayout;
    _tracks = new QListWidget(this);
    _tracks->setAccessibleName(tr("Tracks"));
    _tracks->setAccessibleDescription(tr("Unchecked tracks are left out; F2 renames the selected track"));
    _tracks->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    auto *trackButtons = new QVBoxLayout;
    _up = new QPushButton(tr("&Up"), this);
    _up->setAccessibleName(tr("Move track up"));
    _down = new QPushButton(tr("&Down"), this);
    _down->setAccessibleName(tr("Move track down"));
    _colour = new QPushButton(tr("&Colour…"), this);
    _colour->setAccessibleName(tr("Track colour"));
    trackButtons->addWidget(_up);
    trackButtons->addWidget(_down);
    trackButtons->addWidget(_colour);
    trackButtons->addStretch();
    trackRow->addWidget(_tracks, 1);
    trackRow->addLayout(trackButtons);
    layout->addLayout(trackRow);

    auto *buttons = new QDialogButtonBox(this);
    _save = buttons->addButton(tr("&Save Song…"), QDialogButtonBox::AcceptRole);
    _save->setAccessibleName(tr("Save song"));
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setAccessibleName(tr("Close"));
    layout->addWidget(buttons);

    connect(_cancel, &QPushButton::clicked, this, &SongBuilderDialog::cancel);
    // The button splits at a bar; splitting at a beat is left to Shift+S in the strip.
    connect(_split, &QPushButton::clicked, this, [this] { _strip->splitAtCursor(SectionPlan::Snap::Bar); });
    connect(_merge, &QPushButton::clicked, this, [this] { _strip->mergeCurrent(); });
    connect(_strip, &SectionStrip::edited, this, &SongBuilderDialog::refreshSection);
    connect(_strip, &SectionStrip::positionMoved, this, &SongBuilderDialog::refreshSection);
    // Also fires when the field loses focus, so a click into the strip stores the typed name
    // before the cursor moves to another section.
    connect(_sectionName, &QLineEdit::editingFinished, this, &SongBuilderDialog::renameSection);
    connect(_up, &QPushButton::clicked, this, [this] { moveTrack(-1); });
    connect(_down, &QPushButton::clicked, this, [this] { moveTrack(1); });
    connect(_colour, &QPushButton::clicked, this, &SongBuilderDialog::recolourTrack);
    connect(_save, &QPushButton::clicked, this, &SongBuilderDialog::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    setEditing(false);
    _cancel->setEnabled(false);
}

SongBuilderDialog::~SongBuilderDialog()
{
    // The flag comes before the join, so that the job gives up at its next progress report and is
    // not waited for to its end. The join is needed because the job uses this object, and because
    // destroying a joinable std::thread ends the program.
    _cancelled = true;
    if (_worker.joinable())
        _worker.join();
}

void SongBuilderDialog::setEditing(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{_songName, _strip, _sectionName, _split, _merge,
                                                       _tracks, _up, _down, _colour, _save})
        w->setEnabled(on && _plan);
}

// The job has to catch its own errors, since an exception leaving the thread ends the program.
// Call this on the GUI thread, as it touches widgets.
void SongBuilderDialog::run(std::function<void()> job)
{
    // Blocks the window while an earlier job is still running. The flag is cleared only after
    // this, or a cancelled job could miss its cancel and carry on.
    if (_worker.joinable())
        _worker.join();
    _cancelled = false;
    setEditing(false);
    _cancel->setEnabled(true);
    _progress->setValue(0);
    _worker = std::thread([this, job = std::move(job)] {
        job();
        // Queued behind the calls the job itself posted, so analysisDone() has set the plan before
        // finish() unlocks the controls. For the same reason busy() still holds while songBuilt()
        // is being handled.
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    });
}

void SongBuilderDialog::finish()
{
    // The thread stays joinable after its job has returned, so busy() turns false here and not
    // earlier.
    if (_worker.joinable())
        _worker.join();
    _cancel->setEnabled(false);
    setEditing(true);
}

void SongBuilderDialog::showProgress(const QString &label, double fraction)
{
    _status->setText(label);
    _progress->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
}

void SongBuilderDialog::cancel()
{
    // Only asks: the job stops at its next check of the flag, and the controls stay locked until
    // finish() runs.
    _cancelled = true;
    _status->setText(tr("Cancelling…"));
}

void SongBuilderDialog::analyse()
{
    _status->setText(tr("Reading the stems…"));
    // A copy for the worker, so that it does not read the member from another thread.
    const QStringList inputs = _inputs;
    run([this, inputs] {
        const auto report = [this](const QString &label, double f) {
            QMetaObject::invokeMethod(
                this, [this, label, f] { showProgress(label, f); }, Qt::QueuedConnection);
        };
        try {
            // Shared pointers let the queued call carry the results to the GUI thread without
            // copying the audio tracks, and keep them alive until it has run.
            auto stems = std::make_shared<StemSet>(StemSet::collect(inputs));
            StemAnalysis::Settings settings;
            const QString label = tr("Analysing the stems (%1)…").arg(stems->tracks.size());
            settings.progress = [&](double f) {
                report(label, f);
                // Returns false once Cancel was pressed, which tells the analysis to give up.
                return !_cancelled.load();
            };
            auto structure = std::make_shared<StemStructure>(StemAnalysis::analyse(*stems, settings));
            QMetaObject::invokeMethod(
                this, [this, stems, structure] { analysisDone(stems, structure); }, Qt::QueuedConnection);
        } catch (const ZelkError &e) {
            // Once Cancel was pressed, an error from the job is shown as a cancel, whatever its
            // own message says.
            const QString message = _cancelled ? tr("Cancelled") : e.message();
            QMetaObject::invokeMethod(
                this,
                [this, message] {
                    _status->setText(message);
                    emit failed(message);
                },
                Qt::QueuedConnection);
        } catch (const std::bad_alloc &) {
            const QString message = tr("Not enough memory to analyse the stems");
            QMetaObject::invokeMethod(
                this,
                [this, message] {
                    _status->setText(message);
                    emit failed(message);
                },
                Qt::QueuedConnection);
        }
    });
}

void SongBuilderDialog::analysisDone(std::shared_ptr<StemSet> stems, std::shared_ptr<StemStructure> structure)
{
    _stems = std::move(stems);
    // The strip keeps the address of this member, so the envelope is copied out of structure,
    // which is gone once this call is over.
    _envelope = structure->envelope;
    // Replacing the plan destroys the one the strip may still point to, so setPlan() has to follow
    // before anything paints.
    _plan = std::make_unique<SectionPlan>(*structure);
    _strip->setPlan(_plan.get(), &_envelope);
    _songName->setText(_stems->suggestedName);
    _tracks->clear();
    for (std::size_t i = 0; i < _stems->tracks.size(); ++i) {
        const StemSet::Stem &stem = _stems->tracks[i];
        auto *item = new QListWidgetItem(stem.name, _tracks);
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        // The row number changes when tracks are moved; this index goes on naming the stem in
        // _stems.
        item->setData(INDEX_ROLE, static_cast<int>(i));
        item->setData(HUE_ROLE, stem.hue);
        item->setData(Qt::DecorationRole, QColor::fromHsv(stem.hue, 160, 220));
        item->setToolTip(QDir::toNativeSeparators(stem.path) + "\n" + stem.description);
    }
    _tracks->setCurrentRow(0);
    QStringList notes = _stems->problems;
    notes << _stems->warnings;
    _status->setText(tr("%1 bpm, %2 bars. ").arg(structure->bpm, 0, 'f', 1).arg(structure->downbeats.size()) +
                     notes.join("\n"));
    _progress->setValue(1000);
    // setPlan() emits no signal, so the name field is filled here.
    refreshSection();
    // The sections are what the producer came to edit.
    QMetaObject::invokeMethod(
        _strip, [this] { _strip->setFocus(); }, Qt::QueuedConnection);
    emit analysed();
}

void SongBuilderDialog::refreshSection()
{
    const int index = _strip->currentSection();
    if (!_plan || index < 0)
        return;
    // Setting the text from code does not fire editingFinished, so this does not come back through
    // renameSection().
    _sectionName->setText(_plan->sections()[index].name);
}

void SongBuilderDialog::renameSection()
{
    const int index = _strip->currentSection();
    if (!_plan || index < 0)
        return;
    // If the plan refuses the name, the field returns to the one the section still has.
    if (_plan->rename(index, _sectionName->text()))
        _strip->update();
    else
        _sectionName->setText(_plan->sections()[index].name);
}

void SongBuilderDialog::moveTrack(int by)
{
    const int row = _tracks->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= _tracks->count())
        return;
    // takeItem() hands the item over and insertItem() gives it back to the list, so nothing may
    // return between them. The target counts after the removal: moving A down in A, B, C leaves B,
    // C, and inserting at 1 gives B, A, C.
    QListWidgetItem *item = _tracks->takeItem(row);
    _tracks->insertItem(to, item);
    _tracks->setCurrentRow(to);
}

void SongBuilderDialog::recolourTrack()
{
    QListWidgetItem *item = _tracks->currentItem();
    if (!item)
        return;
    const QColor chosen = QColorDialog::getColor(QColor::fromHsv(item->data(HUE_ROLE).toInt(), 160, 220),
                                                 this, tr("Track Colour"));
    if (!chosen.isValid())
        return;
    // A grey has no hue and reports -1, which becomes 0, red. Only the hue is kept; saturation and
    // brightness are fixed wherever the colour is drawn.
    const int hue = std::max(0, chosen.hsvHue());
    item->setData(HUE_ROLE, hue);
    item->setData(Qt::DecorationRole, QColor::fromHsv(hue, 160, 220));
}

void SongBuilderDialog::save()
{
    if (!_stems || _stems->tracks.empty())
        return;
    // Suggests a place beside the first input: for the folder /music/stems that is /music, not the
    // folder itself.
    const QString suggested =
        QDir(QFileInfo(_inputs.value(0)).absolutePath()).filePath(_songName->text().simplified() + ".zlk");
    const QString output =
        QFileDialog::getSaveFileName(this, tr("Save Song"), suggested, tr("Zelk songs (*.zlk)"));
    if (!output.isEmpty())
        build(output);
}

void SongBuilderDialog::build(const QString &output)
{
    // A running job is left alone; without this check run() would freeze the window until it
    // ended.
    if (!_plan || !_stems || busy())
        return;
    // The song as edited: the tracks kept, in the list's order, with their names and colours,
    // and each section's parts following its track.
    auto stems = std::make_shared<StemSet>(*_stems);
    // Only the copy is emptied and refilled, so _stems stays whole and the song can be built again
    // with other tracks.
    stems->tracks.clear();
    // Holds, for each track kept, its index in the analysed set, in the new order.
    std::vector<std::size_t> from;
    for (int row = 0; row < _tracks->count(); ++row) {
        const QListWidgetItem *item = _tracks->item(row);
        if (item->checkState() != Qt::Checked)
            continue;
        const auto index = static_cast<std::size_t>(item->data(INDEX_ROLE).toInt());
        StemSet::Stem stem = _stems->tracks.at(index);
        const QString name = item->text().simplified();
        // A name cleared in the list falls back to the stem's own.
        if (!name.isEmpty())
            stem.name = name;
        stem.hue = item->data(HUE_ROLE).toInt();
        stems->tracks.push_back(stem);
        from.push_back(index);
    }
    if (stems->tracks.empty()) {
        _status->setText(tr("Keep at least one track"));
        return;
    }
    auto structure = std::make_shared<StemStructure>(_plan->structure());
    // The flags stand in the order of the analysed tracks and must follow the new one. If tracks 2
    // and 0 are kept in that order, from is {2, 0}, and flags of {true, true, false} become
    // {false, true}. A track with no flag counts as silent.
    for (StemSection &section : structure->sections) {
        std::vector<bool> sounding;
        for (std::size_t index : from)
            sounding.push_back(index < section.sounding.size() && section.sounding[index]);
        section.sounding = std::move(sounding);
    }
    const QString name =
        _songName->text().simplified().isEmpty() ? _stems->suggestedName : _songName->text().simplified();
    _status->setText(tr("Building the song…"));
    // The job owns copies of all it builds from, so nothing done in the window afterwards can
    // change the song under it.
    run([this, stems, structure, name, output] {
        const auto show = [this](const QString &label, double f) {
            QMetaObject::invokeMethod(
                this, [this, label, f] { showProgress(label, f); }, Qt::QueuedConnection);
        };
        const auto fail = [this](const QString &message) {
            QMetaObject::invokeMethod(
                this,
                [this, message] {
                    _status->setText(message);
                    emit failed(message);
                },
                Qt::QueuedConnection);
        };
        try {
            const QByteArray json =
                QJsonDocument(StemSong::manifest(*stems, *structure, name, QString())).toJson();
            // The manifest goes through the reader as text, as one from disk would. The name in
            // the output's folder only stands for it, as this code writes no such file.
            Manifest made =
                ManifestReader::parse(json, QFileInfo(output).absoluteDir().filePath("from-stems"));
            // That name is no real file, so it must not remain among the song's inputs.
            made.inputs.removeAll(made.file);
            DialogProgress progress(_cancelled, show);
            QStringList warnings;
            SongBuilder::build(std::move(made), output, SongBuilder::Settings(), progress, &warnings);
            // Queued so that the signal is emitted on the GUI thread, where its receivers may
            // touch widgets.
            QMetaObject::invokeMethod(
                this, [this, output] { emit songBuilt(output); }, Qt::QueuedConnection);
        } catch (const ZelkError &e) {
            fail(_cancelled ? tr("Cancelled; nothing was written") : e.message());
        } catch (const std::bad_alloc &) {
            fail(tr("Not enough memory to build the song"));
        }
    });
}
