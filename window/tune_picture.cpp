/*
 * Paints the tune's picture on the widget, and into a QImage, with the same code. draw() lays out
 * a Frame for the size, then paints the key band with its octave labels and the time axis, then
 * the bars, then the legend. frame_of puts the legend at the bottom, as many rows high as its
 * entries wrap into, and gives the notes what is left above the time axis. The constructor fixes
 * the pitch range and the length once; bar_in maps a note's seconds and pitch into a frame, and
 * note_bar gives that same place for any size.
 */
#include "tune_picture.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>

#include "velmora/core/play/instrument.h"
#include "velmora/core/report/fit_lines.h"

using velmora::NoteOutcome;
using velmora::TuneNote;

namespace {

// A note is marked as missed when a 60 Hz game is more likely to miss a strike of it than not.
constexpr double marked_missed_strikes = 0.5;

const QColor band_colour(255, 244, 204);
const QColor octave_line_colour(214, 196, 140);
const QColor axis_text_colour(90, 90, 90);

// Also the width of the box, left of the notes, in which each octave's label is right-aligned.
constexpr int axis_width = 34;  // the key letters and note names left of the notes
constexpr int margin = 6;
constexpr int swatch_size = 10;
constexpr int legend_gap = 14;  // between two entries of the legend

struct LegendEntry {
    QColor colour;
    QString text;
    bool band = false;
    bool missed_mark = false;
};

// One entry for each outcome, in the enum's index order, then those left out, the band and the
// missed mark. The band entry gets an outline; the missed-mark entry is drawn as the mark instead
// of a swatch.
std::vector<LegendEntry> legend_entries() {
    std::vector<LegendEntry> entries;
    for (std::size_t index = 0; index < velmora::note_outcome_count; ++index) {
        auto outcome = static_cast<NoteOutcome>(index);
        entries.push_back({note_colour(outcome),
                           QString::fromStdString(std::string(velmora::outcome_label(outcome)))});
    }
    entries.push_back({note_colour(std::nullopt), QStringLiteral("未选的声道或音轨")});
    entries.push_back({band_colour, QStringLiteral("琴键的三个八度"), true});
    entries.push_back(
        {missed_strike_colour(), QStringLiteral("每秒读取 60 次按键的游戏会漏掉"), false, true});
    return entries;
}

// A mark above the start of a note's bar, pointing at it.
void draw_missed_mark(QPainter& painter, QPointF tip) {
    // A triangle 7 pixels wide and 6 high, above `tip`, whose point touches `tip`.
    QPainterPath mark;
    mark.moveTo(tip);
    mark.lineTo(tip + QPointF(-3.5, -6));
    mark.lineTo(tip + QPointF(3.5, -6));
    mark.closeSubpath();
    painter.fillPath(mark, missed_strike_colour());
}

// A step of the time axis, in seconds, that gives it no more than about `labels` labels.
double time_step(double seconds, int labels) {
    // The first step that gives at most `labels` steps is taken. For 45 s and 8 labels: 45, 22.5
    // and 9 steps are too many, and 10 s gives 4.5, so the labels are 0:00 to 0:40. Past 600 s a
    // step, the step is rounded up to whole 600 s: 7200 s over 8 labels gives 900, so 1200 s.
    const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600};
    for (double step : steps) {
        if (seconds / step <= labels) {
            return step;
        }
    }
    return std::ceil(seconds / labels / 600) * 600;
}

QString time_text(double seconds) {
    // Rounded to whole seconds, then minutes and two-digit seconds: 125.6 gives 126, "2:06".
    const auto whole = static_cast<long long>(std::llround(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

QColor missed_strike_colour() {
    return {230, 20, 20};
}

// No outcome means the chosen channels or tracks leave the note out: pale grey.
QColor note_colour(std::optional<NoteOutcome> outcome) {
    if (!outcome) {
        return {200, 200, 200};
    }
    switch (*outcome) {
        case NoteOutcome::own_key:
            return {46, 160, 67};
        case NoteOutcome::octave_moved:
            return {45, 110, 210};
        case NoteOutcome::one_neighbour:
            return {230, 160, 20};
        case NoteOutcome::both_neighbours:
            return {150, 75, 205};
        case NoteOutcome::below:
            return {140, 90, 40};
        case NoteOutcome::above:
            return {215, 90, 160};
        case NoteOutcome::black_left_out:
            return {30, 30, 30};
        case NoteOutcome::channel_left_out:
            return {95, 145, 145};
    }
    // A value outside the cases listed gets a default QColor.
    return {};
}

struct TunePicture::Frame {
    QRectF notes;             // where the bars are drawn
    QRectF legend;            // below the time axis
    double time_axis_height;  // the time labels below the notes
    double seconds_across;
    std::vector<std::pair<QRectF, LegendEntry>> legend_places;
};

TunePicture::TunePicture(std::vector<TuneNote> notes, int base_note, double seconds,
                         QWidget* parent)
    : QWidget(parent), notes_(std::move(notes)), base_note_(base_note), seconds_(seconds) {
    // The band covers 36 semitones from the C above base_note_: base 4 gives 60 to 95. The range
    // starts as the band, so the band shows even with no notes.
    const int band_low = 12 * (base_note_ + 1);
    lowest_note_ = band_low;
    highest_note_ = band_low + 35;
    for (const TuneNote& note : notes_) {
        lowest_note_ = std::min(lowest_note_, note.note);
        highest_note_ = std::max(highest_note_, note.note);
        // The length grows to the last note's end, so no bar runs past the right edge.
        seconds_ = std::max(seconds_, note.end_seconds);
    }
    // One empty row below the lowest pitch and one above the highest, so their bars do not touch
    // the edges.
    --lowest_note_;
    ++highest_note_;
}

QSize TunePicture::sizeHint() const {
    return {640, 360};
}

QSize TunePicture::minimumSizeHint() const {
    return {320, 200};
}

TunePicture::Frame TunePicture::frame_of(QSize size) const {
    Frame frame;
    // A length of zero or less is drawn as 1 s, so bar_in and the time axis never divide by zero.
    frame.seconds_across = seconds_ > 0 ? seconds_ : 1;
    const QFontMetrics metrics(font());
    // The legend's entries fill rows from left to right.
    const double legend_width = size.width() - 2 * margin;
    // Places are worked out from the legend's own top-left, then moved below once its height is
    // known.
    const double row_height = std::max(metrics.height(), swatch_size) + 4;
    double x = 0;
    double y = 0;
    for (const LegendEntry& entry : legend_entries()) {
        const double width = swatch_size + 4 + metrics.horizontalAdvance(entry.text);
        // A wider entry starts a new row only when its row already holds one, so an entry wider
        // than the legend still gets a row of its own.
        if (x > 0 && x + width > legend_width) {
            x = 0;
            y += row_height;
        }
        frame.legend_places.push_back({QRectF(x, y, width, row_height), entry});
        x += width + legend_gap;
    }
    const double legend_height = y + row_height;
    // The legend sits on the bottom margin, as high as its rows.
    frame.legend =
        QRectF(margin, size.height() - margin - legend_height, legend_width, legend_height);
    for (auto& [place, entry] : frame.legend_places) {
        place.translate(frame.legend.topLeft());
    }
    frame.time_axis_height = metrics.height() + 5;
    // The notes fill what lies between the room at the top and the time axis above the legend.
    const double top = margin + 8;  // room for the marks above the highest notes
    frame.notes = QRectF(margin + axis_width, top, size.width() - 2 * margin - axis_width,
                         frame.legend.top() - frame.time_axis_height - margin - top);
    return frame;
}

QRectF TunePicture::note_bar(std::size_t index, QSize size) const {
    return bar_in(frame_of(size), notes_.at(index));
}

QRectF TunePicture::bar_in(const Frame& frame, const TuneNote& note) const {
    // The height is shared among all pitches in the range: from 59 to 96 there are 38 rows, each
    // about 7.9 pixels in 300.
    const double row = frame.notes.height() / (highest_note_ - lowest_note_ + 1);
    const double left =
        frame.notes.left() + note.start_seconds / frame.seconds_across * frame.notes.width();
    const double right =
        frame.notes.left() + note.end_seconds / frame.seconds_across * frame.notes.width();
    // The highest pitch is at the top. Bars are at least 2 pixels wide and 1 high, so very short
    // notes and crowded rows still show.
    return {left, frame.notes.top() + (highest_note_ - note.note) * row,
            std::max(right - left, 2.0), std::max(row, 1.0)};
}

QImage TunePicture::image(QSize size) const {
    // The image is filled with white first, because draw paints no background.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    draw(painter, size);
    return picture;
}

// The widget fills its own white background for the same reason.
void TunePicture::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    draw(painter, size());
}

void TunePicture::draw(QPainter& painter, QSize size) const {
    // The painter gets the widget's font, so the text drawn in an image matches the metrics that
    // frame_of measured.
    painter.setFont(font());
    const Frame frame = frame_of(size);
    draw_band(painter, frame);
    draw_notes(painter, frame);
    draw_legend(painter, frame);
}

void TunePicture::draw_band(QPainter& painter, const Frame& frame) const {
    const double row = frame.notes.height() / (highest_note_ - lowest_note_ + 1);
    auto top_of = [&](int n) { return frame.notes.top() + (highest_note_ - n) * row; };
    const int band_low = 12 * (base_note_ + 1);
    // From the top of the band's highest pitch, 36 rows down to the bottom of band_low.
    painter.fillRect(
        QRectF(frame.notes.left(), top_of(band_low + 35), frame.notes.width(), 36 * row),
        band_colour);
    // Each row of keys from its C: the C's line, its key letter and its note name.
    painter.setPen(octave_line_colour);
    const QFontMetrics metrics(font());
    for (int row_of_keys = 0; row_of_keys < 3; ++row_of_keys) {
        const int c = band_low + 12 * row_of_keys;
        // The bottom edge of the C's row: the line lies under the C, and its label is
        // bottom-aligned on it.
        const double y = top_of(c) + row;
        painter.setPen(octave_line_colour);
        painter.drawLine(QPointF(frame.notes.left(), y), QPointF(frame.notes.right(), y));
        painter.setPen(axis_text_colour);
        // The letter is the entry of velmora::key at 0, 7 and 14, one for each row of seven keys.
        // With base 4 the note names are C4, C5 and C6.
        const QString label =
            QStringLiteral("%1 C%2")
                .arg(QLatin1Char(velmora::key[static_cast<std::size_t>(7 * row_of_keys)]))
                .arg(base_note_ + row_of_keys);
        painter.drawText(QRectF(frame.notes.left() - axis_width - margin, y - metrics.height(),
                                axis_width + margin - 2, metrics.height()),
                         Qt::AlignRight | Qt::AlignBottom, label);
    }
    // The time axis below the notes.
    painter.setPen(axis_text_colour);
    const double step = time_step(frame.seconds_across, 8);
    // The small tolerance keeps the tick at the very end despite the sums of floating-point steps:
    // 40 s in steps of 10 gives 0, 10, 20, 30 and 40.
    for (double at = 0; at <= frame.seconds_across + 1e-9; at += step) {
        const double x = frame.notes.left() + at / frame.seconds_across * frame.notes.width();
        painter.drawLine(QPointF(x, frame.notes.bottom()), QPointF(x, frame.notes.bottom() + 3));
        // Each label gets a box 60 pixels wide, centred on its tick.
        painter.drawText(QRectF(x - 30, frame.notes.bottom() + 3, 60, frame.time_axis_height - 3),
                         Qt::AlignHCenter | Qt::AlignTop, time_text(at));
    }
}

void TunePicture::draw_notes(QPainter& painter, const Frame& frame) const {
    // The notes left out first, so that those that play are drawn over them.
    for (bool chosen : {false, true}) {
        for (std::size_t index = 0; index < notes_.size(); ++index) {
            if (notes_[index].outcome.has_value() == chosen) {
                painter.fillRect(bar_in(frame, notes_[index]), note_colour(notes_[index].outcome));
            }
        }
    }
    for (std::size_t index = 0; index < notes_.size(); ++index) {
        // The mark's point is 1 pixel inside the bar's left end and 1 above its top.
        if (notes_[index].missed_strikes >= marked_missed_strikes) {
            const QRectF bar = bar_in(frame, notes_[index]);
            draw_missed_mark(painter, QPointF(bar.left() + 1, bar.top() - 1));
        }
    }
}

void TunePicture::draw_legend(QPainter& painter, const Frame& frame) const {
    for (const auto& [place, entry] : frame.legend_places) {
        // The swatch is centred on its row's height.
        const QRectF swatch(place.left(), place.center().y() - swatch_size / 2.0, swatch_size,
                            swatch_size);
        if (entry.missed_mark) {
            draw_missed_mark(painter, QPointF(swatch.center().x(), swatch.bottom()));
        } else {
            painter.fillRect(swatch, entry.colour);
            // The band's pale swatch is outlined in the octave lines' colour.
            if (entry.band) {
                painter.setPen(octave_line_colour);
                painter.drawRect(swatch);
            }
        }
        // The pen is set again for each entry, because an outline changes it.
        painter.setPen(Qt::black);
        painter.drawText(place.adjusted(swatch_size + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         entry.text);
    }
}
