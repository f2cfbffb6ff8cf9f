#include "gui/arteditor/zelkartwindow.h"

#include "gui/arteditor/artdialogs.h"
#include "gui/arteditor/arteditor.h"
#include "songfile/saveflags.h"

ZelkArtWindow::ZelkArtWindow(ZelkDoc *doc, QWidget *parent, Qt::WindowFlags flags)
    : ZelkArtWindow(doc, new WindowDialogs, new ArtDialogs, parent, flags)
{}

ZelkArtWindow::ZelkArtWindow(ZelkDoc *doc, WindowDialogs *dialogs, ArtDialogs *artDialogs, QWidget *parent,
                             Qt::WindowFlags flags)
    : ZelkWindow(doc, dialogs, PlaysNothing(), parent, flags), _editor(new ArtEditor(doc, this, artDialogs))
{
    setWindowTitle("Zelk Art Editor");
    setSettings(WindowSettings());
}

ZelkArtWindow::~ZelkArtWindow() = default;

bool ZelkArtWindow::isSongModified() const
{
    return _editor->isModified();
}

bool ZelkArtWindow::hasUnsavedChanges() const
{
    return _editor->isModified() || ZelkWindow::hasUnsavedChanges();
}

void ZelkArtWindow::changesSettled()
{
    _editor->clearModified();
}

WindowSettings ZelkArtWindow::effectiveSettings(const WindowSettings &settings) const
{
    WindowSettings art = settings;
    art.artMode = true;
    art.saveFlags |= SAVE_CHAINED;
    return art;
}
