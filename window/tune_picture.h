// The check's picture of a tune: time across, pitch up, each note a bar in the colour of what
// becomes of it, the three octaves of the 21 keys as a band, the strikes that a game reading
// its keys 60 times a second misses marked, and a legend below.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "velmora/core/report/tune_notes.h"

// The colour of a note's bar: one for each outcome, and a pale one for a note that the
// channels or tracks chosen leave out (no outcome).
QColor note_colour(std::optional<velmora::NoteOutcome> outcome);

// The colour of the mark above a note whose strike a 60 Hz game is more likely to miss than see.
QColor missed_strike_colour();

class TunePicture : public QWidget {
    Q_OBJECT

public:
    // The notes of a tune (tune_notes), the base octave of the keys and the tune's length in
    // seconds at the play's speed.
    TunePicture(std::vector<velmora::TuneNote> notes, int base_note, double seconds,
                QWidget* parent = nullptr);

    // The picture with its legend at `size` (in pixels) on white.
    QImage image(QSize size) const;
    // Where the bar of notes()[index] lies in a picture of `size`.
    QRectF note_bar(std::size_t index, QSize size) const;
    const std::vector<velmora::TuneNote>& notes() const { return notes_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Frame;  // where the parts of a picture of one size lie
    Frame frame_of(QSize size) const;
    QRectF bar_in(const Frame& frame, const velmora::TuneNote& note) const;
    void draw(QPainter& painter, QSize size) const;
    void draw_band(QPainter& painter, const Frame& frame) const;
    void draw_notes(QPainter& painter, const Frame& frame) const;
    void draw_legend(QPainter& painter, const Frame& frame) const;

    std::vector<velmora::TuneNote> notes_;
    int base_note_;
    double seconds_;
    int lowest_note_;
    int highest_note_;
};
