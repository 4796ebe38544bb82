/*
 * Breaks text to a pixel width and picks a font size, measuring only through the callbacks the
 * caller passes. BreakToWidth splits the text on newlines, and BreakLine wraps each line word by
 * word through AddWord, which repeats the line's indent on continuation lines. TextFitsSpace
 * checks one control at one size, and FittingFontSize steps the size down until every space
 * passes.
 */
#include "link/text_fitting.h"

#include <algorithm>

namespace orvane {
namespace {

// Empty parts are kept: "a\n\nb" gives "a", "", "b", and an empty text gives a single empty part,
// which BreakToWidth relies on.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::wstring::npos;
         at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::vector<std::wstring> Words(const std::wstring& line) {
    std::vector<std::wstring> words;
    for (std::wstring& word : Split(line, L' ')) {
        if (!word.empty()) words.push_back(std::move(word));
    }
    return words;
}

std::size_t IndentOf(const std::wstring& line) {
    const std::size_t first = line.find_first_not_of(L' ');
    return first == std::wstring::npos ? line.size() : first;
}

// Appends `word` to `lines`, starting new lines (beginning with `indent`) where it does not fit.
void AddWord(std::vector<std::wstring>& lines, const std::wstring& indent, std::wstring word,
             const TextWidth& widthOf, int width) {
    // A line that holds only its indent takes the word with no space in front of it.
    const bool startsLine = lines.back().size() == indent.size();
    const std::wstring joined = startsLine ? lines.back() + word : lines.back() + L' ' + word;
    if (widthOf(joined) <= width) {
        lines.back() = joined;
        return;
    }
    // The word did not fit after the current text, so it moves to a fresh indented line unless the
    // current line is already that fresh line.
    if (!startsLine) lines.push_back(indent);
    // A word too wide for a line of its own goes out in pieces, at least a character a line.
    while (widthOf(lines.back() + word) > width) {
        std::size_t fits = 1;
        // fits starts at 1, so even a character wider than the whole width goes out alone; the
        // word shrinks on every pass, so the outer loop ends.
        while (fits < word.size() && widthOf(lines.back() + word.substr(0, fits + 1)) <= width) {
            ++fits;
        }
        lines.back() += word.substr(0, fits);
        word.erase(0, fits);
        lines.push_back(indent);
    }
    lines.back() += word;
}

std::vector<std::wstring> BreakLine(const std::wstring& line, const TextWidth& widthOf, int width) {
    if (widthOf(line) <= width) return {line};
    std::wstring indent = line.substr(0, IndentOf(line));
    // With a width of 100, an indent measuring 60 is dropped, since repeating it would leave less
    // than half of each continuation line.
    if (widthOf(indent) * 2 > width) indent.clear();
    std::vector<std::wstring> lines{indent};
    for (const std::wstring& word : Words(line)) AddWord(lines, indent, word, widthOf, width);
    return lines;
}

}  // namespace

std::wstring BreakToWidth(const std::wstring& text, const TextWidth& widthOf, int width) {
    // A width of zero or below leaves the text unbroken.
    if (width <= 0) return text;
    std::wstring out;
    for (const std::wstring& line : Split(text, L'\n')) {
        for (const std::wstring& piece : BreakLine(line, widthOf, width)) out += piece + L'\n';
    }
    out.pop_back();  // Split gives at least one line
    return out;
}

bool TextFitsSpace(const TextSpace& space, int size, const TextMeasure& measure) {
    const TextExtent whole = measure(space.text, size);
    if (whole.width <= space.width) return whole.lineHeight <= space.height;
    if (!space.wraps) return false;
    const TextWidth widthOf = [&](const std::wstring& text) { return measure(text, size).width; };
    // BreakToWidth would split such a word between characters, which a control that breaks only at
    // spaces does not do, so the text cannot fit.
    for (const std::wstring& word : Words(space.text)) {
        if (widthOf(word) > space.width) return false;
    }
    const std::wstring broken = BreakToWidth(space.text, widthOf, space.width);
    // The line count is the number of newlines plus one; three lines of height 15 need a space at
    // least 45 high.
    const auto lines = static_cast<int>(std::count(broken.begin(), broken.end(), L'\n')) + 1;
    return lines * whole.lineHeight <= space.height;
}

int FittingFontSize(const std::vector<TextSpace>& spaces, int largest, const TextMeasure& measure) {
    const auto allFit = [&](int size) {
        return std::all_of(spaces.begin(), spaces.end(), [&](const TextSpace& space) {
            return TextFitsSpace(space, size, measure);
        });
    };
    int size = largest;
    while (size > kSmallestFontSize && !allFit(size)) --size;
    return size;
}

}  // namespace orvane
