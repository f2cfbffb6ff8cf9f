#pragma once

#include "audio/stretcher.h"

#include <QRect>
#include <QWidget>

class QMouseEvent;

// The tempo and pitch panel of the transport area: a back-lit display like the counter's,
// showing the tempo in percent and the pitch in semitones, with a slower and a faster key, a
// lower and a higher key, and a key that resets both. Values in, signals out: a key asks for
// the next value (one step, within the range) and shows nothing until setTempoPitch() is
// called with what was made of it.
//
// Threads: GUI thread only.
class TempoPitchPanel : public QWidget
{
    Q_OBJECT

public:
    // The ranges are the stretcher's; a tempo key steps by TEMPO_STEP percent, as the window's
    // tempo keys do.
    static constexpr int MIN_TEMPO = TempoPitch::MIN_TEMPO;
    static constexpr int MAX_TEMPO = TempoPitch::MAX_TEMPO;
    static constexpr int TEMPO_STEP = 5;
    static constexpr int MIN_PITCH = TempoPitch::MIN_PITCH;
    static constexpr int MAX_PITCH = TempoPitch::MAX_PITCH;

    enum class Key { Slower, Faster, Lower, Higher, Reset };

    explicit TempoPitchPanel(QWidget *parent = nullptr);

    int tempo() const { return _tempo; }
    int pitch() const { return _pitch; }
    // Where key lies, in widget coordinates.
    QRect keyRect(Key key) const;

public slots:
    void setTempoPitch(int tempo, int pitch);

signals:
    // The values a key asks for.
    void tempoRequested(int percent);
    void pitchRequested(int semitones);
    void resetRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int _tempo = 100;
    int _pitch = 0;
};
