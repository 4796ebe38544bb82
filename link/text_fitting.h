#pragma once
// Rules both front-ends follow for the size of their texts: which font size a window uses so that
// every text of it is read whole, and how our own long lines are broken to a box's width. Plain
// C++: each front-end measures with its own fonts and hands the measure in.

#include <functional>
#include <string>
#include <vector>

namespace orvane {

/// The width in pixels of `text` on one line, in the font the caller measures with.
using TextWidth = std::function<int(const std::wstring& text)>;

/// `text` with every line wider than `width` broken at spaces; a word wider than the width on its
/// own is broken between characters. A line's leading spaces (an indented command) are kept and
/// repeated on its continuation lines, unless they take more than half the width. Lines are
/// separated by "\n" in and out.
std::wstring BreakToWidth(const std::wstring& text, const TextWidth& widthOf, int width);

/// What a text measures at one font size: its width on one line and the height of a line.
struct TextExtent {
    int width = 0;
    int lineHeight = 0;
};
/// Measures `text` in the window's face at a font size of `pixelSize` (the front-end's unit of
/// size: a cell height on Win32, a pixel size on Qt).
using TextMeasure = std::function<TextExtent(const std::wstring& text, int pixelSize)>;

/// A control's text and the part of the control left for it. `wraps`: the control breaks its text
/// at spaces onto further lines (a label); otherwise the text has one line (a button, a check box,
/// a group-box title).
struct TextSpace {
    std::wstring text;
    int width = 0;
    int height = 0;
    bool wraps = false;
};

inline constexpr int kSmallestFontSize = 6;

/// Whether `space.text` is read whole at `size`: one line no wider than the space, or, when it
/// wraps, no word wider than the space and as many lines as the space is high.
bool TextFitsSpace(const TextSpace& space, int size, const TextMeasure& measure);

/// The largest size not above `largest` at which every text fits its space; kSmallestFontSize
/// when none does (the texts are then as whole as they can be), `largest` when it is below that.
int FittingFontSize(const std::vector<TextSpace>& spaces, int largest, const TextMeasure& measure);

}  // namespace orvane
