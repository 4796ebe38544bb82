// Draws the program's icon and logo and writes them as PNG files, plus a C++ source that carries
// the same bytes for the program. Our own drawing: a reader's radio waves on a teal tile, and the
// name in stroked capitals.
//
//   draw_artwork OUTPUT_FOLDER
//
// writes icon-32.png (RGBA), icon-32-256.png (palette of 256 colours), logo.png (364 x 145, RGB)
// and artwork_data.cpp.
//
//   draw_artwork --hicolor OUTPUT_FOLDER
//
// writes the icon for the desktop's icon theme: icon-48.png, icon-128.png, icon-256.png (RGBA)
// and icon.svg, the same shapes as vector art.
//
//   draw_artwork --windows OUTPUT_FOLDER
//
// writes the Windows resources' pictures: icon.ico (the two 32 x 32 images as device-independent
// bitmaps, 32-bit with alpha and 8-bit with a palette) and logo.bmp (364 x 145, 24-bit).
//
// Shapes are signed distance functions; a pixel's coverage is 0.5 minus its distance, so edges are
// smooth without supersampling. PNG data goes out in stored (uncompressed) deflate blocks: small
// images, no compression library.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "resources/dialog_templates.h"

namespace {

constexpr float kPi = 3.14159265358979f;

struct Point {
    float x;
    float y;
};

struct Color {
    float r, g, b, a;
};

Color Rgb(unsigned hex, float alpha = 1.0f) {
    return {static_cast<float>((hex >> 16) & 0xFF) / 255.0f,
            static_cast<float>((hex >> 8) & 0xFF) / 255.0f, static_cast<float>(hex & 0xFF) / 255.0f,
            alpha};
}

// ---- canvas -------------------------------------------------------------------------------------

using DistanceFunction = std::function<float(float x, float y)>;

class Canvas {
public:
    /// A canvas of `unitsWide` x `unitsHigh` drawing units, drawn at `scale` pixels a unit: the
    /// shapes are given in units and drawn sharp at every scale.
    Canvas(int unitsWide, int unitsHigh, Color background, float pixelsPerUnit = 1.0f)
        : width(static_cast<int>(std::lround(static_cast<float>(unitsWide) * pixelsPerUnit))),
          height(static_cast<int>(std::lround(static_cast<float>(unitsHigh) * pixelsPerUnit))),
          scale(pixelsPerUnit),
          pixels(static_cast<std::size_t>(width * height), background) {}

    /// Paints `color` wherever the shape's distance is negative, with a smooth edge.
    void Fill(const DistanceFunction& distance, Color color) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float d = PixelDistance(distance, x, y);
                const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
                if (coverage > 0.0f) Blend(pixels[Index(x, y)], color, coverage * color.a);
            }
        }
    }

    /// Paints a vertical gradient from `top` to `bottom` inside the shape.
    void FillGradient(const DistanceFunction& distance, Color top, Color bottom) {
        for (int y = 0; y < height; ++y) {
            const float t = static_cast<float>(y) / static_cast<float>(std::max(1, height - 1));
            const Color color{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                              top.b + (bottom.b - top.b) * t, 1.0f};
            for (int x = 0; x < width; ++x) {
                const float d = PixelDistance(distance, x, y);
                const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
                if (coverage > 0.0f) Blend(pixels[Index(x, y)], color, coverage);
            }
        }
    }

    const Color& At(int x, int y) const { return pixels[Index(x, y)]; }
    const int width;
    const int height;

private:
    // The shape's distance from the pixel's centre, in pixels.
    float PixelDistance(const DistanceFunction& distance, int x, int y) const {
        return distance((static_cast<float>(x) + 0.5f) / scale,
                        (static_cast<float>(y) + 0.5f) / scale) *
               scale;
    }

    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y * width + x); }

    static void Blend(Color& under, const Color& over, float alpha) {
        const float outAlpha = alpha + under.a * (1.0f - alpha);
        if (outAlpha <= 0.0f) return;
        auto mix = [&](float top, float bottom) {
            return (top * alpha + bottom * under.a * (1.0f - alpha)) / outAlpha;
        };
        under = {mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b), outAlpha};
    }

    float scale;
    std::vector<Color> pixels;
};

// ---- shapes -------------------------------------------------------------------------------------

DistanceFunction RoundedRect(float left, float top, float right, float bottom, float radius) {
    return [=](float x, float y) {
        const float cx = (left + right) / 2, cy = (top + bottom) / 2;
        const float hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
        const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

DistanceFunction Circle(Point centre, float radius) {
    return [=](float x, float y) { return std::hypot(x - centre.x, y - centre.y) - radius; };
}

float SegmentDistance(Point p, Point a, Point b) {
    const float abx = b.x - a.x, aby = b.y - a.y;
    const float length2 = abx * abx + aby * aby;
    float t = length2 > 0 ? ((p.x - a.x) * abx + (p.y - a.y) * aby) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(p.x - (a.x + t * abx), p.y - (a.y + t * aby));
}

using Polyline = std::vector<Point>;

/// Round-capped strokes of the given width along every polyline.
DistanceFunction Strokes(std::vector<Polyline> lines, float width) {
    struct Box {
        float left, top, right, bottom;
    };
    std::vector<Box> boxes;
    for (const Polyline& line : lines) {
        Box box{1e9f, 1e9f, -1e9f, -1e9f};
        for (const Point& p : line) {
            box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
                   std::max(box.bottom, p.y)};
        }
        boxes.push_back(box);
    }
    return [lines = std::move(lines), boxes = std::move(boxes), width](float x, float y) {
        const float reach = width / 2 + 2;
        float best = 1e9f;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Box& b = boxes[i];
            if (x < b.left - reach || x > b.right + reach || y < b.top - reach ||
                y > b.bottom + reach)
                continue;
            for (std::size_t j = 0; j + 1 < lines[i].size(); ++j) {
                best = std::min(best, SegmentDistance({x, y}, lines[i][j], lines[i][j + 1]));
            }
            if (lines[i].size() == 1)
                best = std::min(best, SegmentDistance({x, y}, lines[i][0], lines[i][0]));
        }
        return best - width / 2;
    };
}

/// Points along an ellipse from `fromDegrees` to `toDegrees` (y grows downwards).
Polyline Arc(Point centre, float rx, float ry, float fromDegrees, float toDegrees) {
    Polyline points;
    const int steps = 24;
    for (int i = 0; i <= steps; ++i) {
        const float t = (fromDegrees + (toDegrees - fromDegrees) * static_cast<float>(i) / steps) *
                        kPi / 180.0f;
        points.push_back({centre.x + rx * std::cos(t), centre.y + ry * std::sin(t)});
    }
    return points;
}

Polyline Join(Polyline first, const Polyline& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// ---- stroke capitals ----------------------------------------------------------------------------
// Each letter lives in a box 0.62 wide and 1 high (y down).

constexpr float kLetterWidth = 0.62f;

std::vector<Polyline> Letter(char letter) {
    switch (letter) {
        case 'A':
            return {{{0, 1}, {0.31f, 0}, {0.62f, 1}}, {{0.12f, 0.64f}, {0.50f, 0.64f}}};
        case 'D':
            return {Join({{0.28f, 0}, {0, 0}, {0, 1}, {0.28f, 1}},
                         Arc({0.28f, 0.5f}, 0.34f, 0.5f, 90, -90))};
        case 'E':
            return {{{0.58f, 0}, {0, 0}, {0, 1}, {0.58f, 1}}, {{0, 0.5f}, {0.46f, 0.5f}}};
        case 'N':
            return {{{0, 1}, {0, 0}, {0.62f, 1}, {0.62f, 0}}};
        case 'O':
            return {Arc({0.31f, 0.5f}, 0.31f, 0.5f, 0, 360)};
        case 'P':
            return {Join(Join({{0, 1}, {0, 0}}, Arc({0.34f, 0.27f}, 0.27f, 0.27f, -90, 90)),
                         {{0, 0.54f}})};
        case 'R':
            return {Join(Join({{0, 1}, {0, 0}}, Arc({0.34f, 0.26f}, 0.26f, 0.26f, -90, 90)),
                         {{0, 0.52f}}),
                    {{0.30f, 0.52f}, {0.62f, 1}}};
        case 'S':
            return {Join(Arc({0.31f, 0.25f}, 0.29f, 0.25f, -25, -270),
                         Arc({0.31f, 0.75f}, 0.31f, 0.25f, -90, 155))};
        case 'T':
            return {{{0, 0}, {0.62f, 0}}, {{0.31f, 0}, {0.31f, 1}}};
        case 'U':
            return {Join(Join({{0, 0}}, Arc({0.31f, 0.66f}, 0.31f, 0.34f, 180, 0)), {{0.62f, 0}})};
        case 'V':
            return {{{0, 0}, {0.31f, 1}, {0.62f, 0}}};
        default:
            return {};
    }
}

/// The strokes of `text` with its top left corner at (x, y), letters `size` pixels high.
std::vector<Polyline> Text(const std::string& text, float x, float y, float size, float spacing) {
    std::vector<Polyline> lines;
    for (char c : text) {
        for (Polyline line : Letter(c)) {
            for (Point& p : line) p = {x + p.x * size, y + p.y * size};
            lines.push_back(std::move(line));
        }
        x += (c == ' ' ? 0.45f : kLetterWidth) * size + spacing;
    }
    return lines;
}

float TextWidth(const std::string& text, float size, float spacing) {
    float width = 0;
    for (char c : text) width += (c == ' ' ? 0.45f : kLetterWidth) * size + spacing;
    return width - spacing;
}

// ---- the pictures -------------------------------------------------------------------------------

// The emblem in a unit square: a reader's dot with three waves rising to the upper right.
constexpr Point kDotCentre{0.30f, 0.70f};
constexpr float kDotRadius = 0.085f;
constexpr float kWaveRadii[] = {0.22f, 0.38f, 0.54f};
constexpr float kWaveFromDegrees = -86;
constexpr float kWaveToDegrees = -4;
constexpr float kWaveStroke = 0.085f;

// The icon on a grid of 32 units (the pixels of the 32 x 32 icon): a tile with rounded corners
// and a vertical gradient, and the emblem in white.
constexpr float kIconGrid = 32;
constexpr float kTileNear = 1;  // left and top edge
constexpr float kTileFar = 31;  // right and bottom edge
constexpr float kTileRadius = 6;
constexpr unsigned kTileTop = 0x1C8C99;
constexpr unsigned kTileBottom = 0x0C5660;
constexpr float kEmblemAt = 3;
constexpr float kEmblemSize = 26;
constexpr unsigned kEmblemColor = 0xFFFFFF;

/// The emblem in a square of `size` pixels at (x, y).
void DrawEmblem(Canvas& canvas, float x, float y, float size, Color color) {
    const Point dot{x + size * kDotCentre.x, y + size * kDotCentre.y};
    canvas.Fill(Circle(dot, size * kDotRadius), color);
    std::vector<Polyline> waves;
    for (float radius : kWaveRadii) {
        waves.push_back(Arc(dot, radius * size, radius * size, kWaveFromDegrees, kWaveToDegrees));
    }
    canvas.Fill(Strokes(waves, size * kWaveStroke), color);
}

Canvas DrawIcon(int pixels) {
    const float scale = static_cast<float>(pixels) / kIconGrid;
    Canvas canvas(pixels, pixels, {0, 0, 0, 0});
    canvas.FillGradient(RoundedRect(kTileNear * scale, kTileNear * scale, kTileFar * scale,
                                    kTileFar * scale, kTileRadius * scale),
                        Rgb(kTileTop), Rgb(kTileBottom));
    DrawEmblem(canvas, kEmblemAt * scale, kEmblemAt * scale, kEmblemSize * scale,
               Rgb(kEmblemColor));
    return canvas;
}

std::string HexColor(unsigned rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFFu);
    return text;
}

/// The icon as SVG in the units of the icon grid, from the same shapes as DrawIcon.
std::string IconSvg() {
    const float size = kEmblemSize;
    const Point dot{kEmblemAt + size * kDotCentre.x, kEmblemAt + size * kDotCentre.y};
    const auto onCircle = [&](float radius, float degrees) {
        const float t = degrees * kPi / 180.0f;
        return Point{dot.x + radius * std::cos(t), dot.y + radius * std::sin(t)};
    };
    std::ostringstream waves;
    for (float radius : kWaveRadii) {
        const Point from = onCircle(radius * size, kWaveFromDegrees);
        const Point to = onCircle(radius * size, kWaveToDegrees);
        // Less than half a turn, clockwise on the screen as the angle grows (y points down).
        waves << "M" << from.x << "," << from.y << " A" << radius * size << "," << radius * size
              << " 0 0 1 " << to.x << "," << to.y << " ";
    }
    std::string path = waves.str();
    path.pop_back();
    const float edge = kTileFar - kTileNear;
    std::ostringstream svg;
    // The raster gradient runs from the first row's centre to the last row's.
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kIconGrid << "\" height=\""
        << kIconGrid << "\" viewBox=\"0 0 " << kIconGrid << " " << kIconGrid << "\">\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"tile\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0.5\" "
        << "x2=\"0\" y2=\"" << kIconGrid - 0.5f << "\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << HexColor(kTileTop) << "\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << HexColor(kTileBottom) << "\"/>\n"
        << "    </linearGradient>\n"
        << "  </defs>\n"
        << "  <rect x=\"" << kTileNear << "\" y=\"" << kTileNear << "\" width=\"" << edge
        << "\" height=\"" << edge << "\" rx=\"" << kTileRadius << "\" fill=\"url(#tile)\"/>\n"
        << "  <circle cx=\"" << dot.x << "\" cy=\"" << dot.y << "\" r=\"" << size * kDotRadius
        << "\" fill=\"" << HexColor(kEmblemColor) << "\"/>\n"
        << "  <path d=\"" << path << "\" fill=\"none\" stroke=\"" << HexColor(kEmblemColor)
        << "\" stroke-width=\"" << size * kWaveStroke << "\" stroke-linecap=\"round\"/>\n"
        << "</svg>\n";
    return svg.str();
}

/// The logo at `scale` times its 364 x 145 pixels.
Canvas DrawLogo(float scale = 1.0f) {
    Canvas canvas(364, 145, Rgb(0xF0F0F0), scale);  // LogoSize: 364 x 145 times the scale, rounded
    canvas.FillGradient(RoundedRect(2, 2, 362, 143, 14), Rgb(0x1C8C99), Rgb(0x0B4A53));
    canvas.Fill(RoundedRect(18, 22, 118, 122, 18), Rgb(0xFFFFFF, 0.12f));
    DrawEmblem(canvas, 22, 26, 92, Rgb(0xFFFFFF));
    // The lettering ends as far inside the tile's right edge (362) as the emblem's tile starts
    // inside its left edge (2 to 18).
    const std::string name = "ORVANE";
    const float left = 136, right = 362 - 16, nameSpacing = 9, nameStroke = 7.0f;
    const float nameSize =
        (right - left - nameStroke / 2 - nameSpacing * static_cast<float>(name.size() - 1)) /
        (kLetterWidth * static_cast<float>(name.size()));
    canvas.Fill(Strokes(Text(name, left, 34, nameSize, nameSpacing), nameStroke), Rgb(0xFFFFFF));
    const float nameWidth = TextWidth(name, nameSize, nameSpacing);
    const std::string subtitle = "READER SETUP";
    const float subSize = 15;
    const float subSpacing =
        (nameWidth - TextWidth(subtitle, subSize, 0)) / static_cast<float>(subtitle.size() - 1);
    canvas.Fill(Strokes(Text(subtitle, left, 98, subSize, subSpacing), 2.6f), Rgb(0xBFE9EE));
    return canvas;
}

// ---- PNG ----------------------------------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Crc32(const std::uint8_t* data, std::size_t length, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBig32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBig32(out, Crc32(body.data(), body.size()));
}

/// A zlib stream of stored deflate blocks.
Bytes StoredZlib(const Bytes& raw) {
    Bytes out{0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length & 0xFF));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length & 0xFF));
        out.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(out, b << 16 | a);
    return out;
}

std::uint8_t Channel(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

/// colorType 6 (RGBA), 2 (RGB) or 3 (palette, `indexOf` gives each pixel's entry).
Bytes EncodePng(const Canvas& canvas, int colorType, const std::vector<Color>& palette = {},
                const std::function<std::uint8_t(const Color&)>& indexOf = {}) {
    Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    PutBig32(header, static_cast<std::uint32_t>(canvas.width));
    PutBig32(header, static_cast<std::uint32_t>(canvas.height));
    header.insert(header.end(), {8, static_cast<std::uint8_t>(colorType), 0, 0, 0});
    PutChunk(png, "IHDR", header);
    if (colorType == 3) {
        Bytes plte, trns;
        for (const Color& c : palette) {
            plte.insert(plte.end(), {Channel(c.r), Channel(c.g), Channel(c.b)});
            trns.push_back(Channel(c.a));
        }
        PutChunk(png, "PLTE", plte);
        PutChunk(png, "tRNS", trns);
    }
    Bytes raw;
    for (int y = 0; y < canvas.height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < canvas.width; ++x) {
            const Color& c = canvas.At(x, y);
            if (colorType == 3) {
                raw.push_back(indexOf(c));
                continue;
            }
            raw.insert(raw.end(), {Channel(c.r), Channel(c.g), Channel(c.b)});
            if (colorType == 6) raw.push_back(Channel(c.a));
        }
    }
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}

/// Entry 0 transparent, then the 255 most frequent opaque colours of the picture.
std::vector<Color> PopularPalette(const Canvas& canvas) {
    std::map<std::uint32_t, int> counts;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const Color& c = canvas.At(x, y);
            if (c.a < 0.5f) continue;
            ++counts[static_cast<std::uint32_t>(Channel(c.r) << 16 | Channel(c.g) << 8 |
                                                Channel(c.b))];
        }
    }
    std::vector<std::pair<int, std::uint32_t>> byCount;
    for (const auto& [rgb, count] : counts) byCount.push_back({count, rgb});
    std::sort(byCount.rbegin(), byCount.rend());
    std::vector<Color> palette{{0, 0, 0, 0}};
    for (std::size_t i = 0; i < byCount.size() && palette.size() < 256; ++i) {
        palette.push_back(Rgb(byCount[i].second));
    }
    return palette;
}

std::uint8_t NearestEntry(const std::vector<Color>& palette, const Color& c) {
    if (c.a < 0.5f) return 0;
    std::size_t best = 1;
    float bestDistance = 1e9f;
    for (std::size_t i = 1; i < palette.size(); ++i) {
        const float dr = palette[i].r - c.r, dg = palette[i].g - c.g, db = palette[i].b - c.b;
        const float distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

template <typename Container>
bool WriteFile(const std::string& path, const Container& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

void WriteArray(std::ostream& out, const char* name, const Bytes& bytes) {
    out << "const std::uint8_t " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 20 == 0 ? "\n    " : "") << static_cast<unsigned>(bytes[i]) << ',';
    }
    out << "\n};\n";
}

/// The icon theme's files: PNGs of the sizes a desktop asks for most, and the SVG.
bool WriteHicolorIcons(const std::string& folder) {
    for (int size : {48, 128, 256}) {
        if (!WriteFile(folder + "/icon-" + std::to_string(size) + ".png",
                       EncodePng(DrawIcon(size), 6))) {
            return false;
        }
    }
    return WriteFile(folder + "/icon.svg", IconSvg());
}

// ---- Windows pictures ---------------------------------------------------------------------------

void PutLittle16(Bytes& out, std::uint32_t value) {
    out.insert(out.end(),
               {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

void PutLittle32(Bytes& out, std::uint32_t value) {
    PutLittle16(out, value & 0xFFFF);
    PutLittle16(out, value >> 16);
}

/// BITMAPINFOHEADER; `heightRows` is doubled by the caller for icon images (colour and mask).
void PutInfoHeader(Bytes& out, int width, int heightRows, int bitCount, std::uint32_t imageBytes,
                   std::uint32_t paletteEntries) {
    PutLittle32(out, 40);
    PutLittle32(out, static_cast<std::uint32_t>(width));
    PutLittle32(out, static_cast<std::uint32_t>(heightRows));
    PutLittle16(out, 1);
    PutLittle16(out, static_cast<std::uint32_t>(bitCount));
    PutLittle32(out, 0);  // BI_RGB
    PutLittle32(out, imageBytes);
    PutLittle32(out, 2835);  // 72 dpi
    PutLittle32(out, 2835);
    PutLittle32(out, paletteEntries);
    PutLittle32(out, 0);
}

std::size_t RowBytes(int width, int bitCount) {
    return static_cast<std::size_t>((width * bitCount + 31) / 32 * 4);
}

/// One icon image as a DIB: colour rows bottom-up, then the 1-bit AND mask (set = transparent).
Bytes IconDib(const Canvas& canvas, int bitCount, const std::vector<Color>& palette) {
    const std::size_t colorRow = RowBytes(canvas.width, bitCount);
    const std::size_t maskRow = RowBytes(canvas.width, 1);
    const auto colorBytes = static_cast<std::uint32_t>(colorRow * canvas.height);
    const auto maskBytes = static_cast<std::uint32_t>(maskRow * canvas.height);
    Bytes dib;
    PutInfoHeader(dib, canvas.width, canvas.height * 2, bitCount, colorBytes + maskBytes,
                  bitCount == 8 ? 256 : 0);
    if (bitCount == 8) {
        for (std::size_t i = 0; i < 256; ++i) {
            const Color c = i < palette.size() ? palette[i] : Color{0, 0, 0, 0};
            dib.insert(dib.end(), {Channel(c.b), Channel(c.g), Channel(c.r), 0});
        }
    }
    for (int y = canvas.height - 1; y >= 0; --y) {
        Bytes row;
        for (int x = 0; x < canvas.width; ++x) {
            const Color& c = canvas.At(x, y);
            if (bitCount == 8) {
                row.push_back(NearestEntry(palette, c));
            } else {
                row.insert(row.end(), {Channel(c.b), Channel(c.g), Channel(c.r), Channel(c.a)});
            }
        }
        row.resize(colorRow, 0);
        dib.insert(dib.end(), row.begin(), row.end());
    }
    for (int y = canvas.height - 1; y >= 0; --y) {
        Bytes row(maskRow, 0);
        for (int x = 0; x < canvas.width; ++x) {
            if (canvas.At(x, y).a < 0.5f) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        dib.insert(dib.end(), row.begin(), row.end());
    }
    return dib;
}

/// An .ico file holding the given images of one canvas size.
Bytes IcoFile(const Canvas& canvas, const std::vector<std::pair<int, Bytes>>& images) {
    Bytes ico;
    PutLittle16(ico, 0);
    PutLittle16(ico, 1);  // icon
    PutLittle16(ico, static_cast<std::uint32_t>(images.size()));
    auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const auto& [bitCount, dib] : images) {
        ico.insert(ico.end(), {static_cast<std::uint8_t>(canvas.width),
                               static_cast<std::uint8_t>(canvas.height), 0, 0});
        PutLittle16(ico, 1);
        PutLittle16(ico, static_cast<std::uint32_t>(bitCount));
        PutLittle32(ico, static_cast<std::uint32_t>(dib.size()));
        PutLittle32(ico, offset);
        offset += static_cast<std::uint32_t>(dib.size());
    }
    for (const auto& image : images)
        ico.insert(ico.end(), image.second.begin(), image.second.end());
    return ico;
}

/// A 24-bit .bmp file.
Bytes BmpFile(const Canvas& canvas) {
    const std::size_t row = RowBytes(canvas.width, 24);
    const auto imageBytes = static_cast<std::uint32_t>(row * canvas.height);
    Bytes bmp{'B', 'M'};
    PutLittle32(bmp, 14 + 40 + imageBytes);
    PutLittle32(bmp, 0);
    PutLittle32(bmp, 14 + 40);
    PutInfoHeader(bmp, canvas.width, canvas.height, 24, imageBytes, 0);
    for (int y = canvas.height - 1; y >= 0; --y) {
        Bytes line;
        for (int x = 0; x < canvas.width; ++x) {
            const Color& c = canvas.At(x, y);
            line.insert(line.end(), {Channel(c.b), Channel(c.g), Channel(c.r)});
        }
        line.resize(row, 0);
        bmp.insert(bmp.end(), line.begin(), line.end());
    }
    return bmp;
}

bool WriteWindowsPictures(const std::string& folder) {
    const Canvas icon = DrawIcon(32);
    const std::vector<Color> palette = PopularPalette(icon);
    const Bytes ico =
        IcoFile(icon, {{32, IconDib(icon, 32, palette)}, {8, IconDib(icon, 8, palette)}});
    if (!WriteFile(folder + "/icon.ico", ico)) return false;
    for (const orvane::resources::LogoForDpi& logo : orvane::resources::kLogoBitmaps) {
        const float scale = static_cast<float>(logo.dpi) / 96.0f;
        if (!WriteFile(folder + "/" + orvane::resources::LogoFileName(logo.dpi),
                       BmpFile(DrawLogo(scale)))) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--windows") {
        if (!WriteWindowsPictures(argv[2])) {
            std::cerr << "draw_artwork: cannot write into " << argv[2] << '\n';
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--hicolor") {
        if (!WriteHicolorIcons(argv[2])) {
            std::cerr << "draw_artwork: cannot write into " << argv[2] << '\n';
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::cerr << "usage: draw_artwork [--hicolor | --windows] OUTPUT_FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    const Canvas icon = DrawIcon(32);
    const std::vector<Color> palette = PopularPalette(icon);
    const Bytes iconTrueColor = EncodePng(icon, 6);
    const Bytes iconPalette =
        EncodePng(icon, 3, palette, [&](const Color& c) { return NearestEntry(palette, c); });
    const Bytes logo = EncodePng(DrawLogo(), 2);

    std::ofstream source(folder + "/artwork_data.cpp", std::ios::trunc);
    source << "// Generated by resources/artwork/draw_artwork.cpp; do not edit.\n"
              "#include \"resources/artwork.h\"\n\n"
              "namespace orvane::resources {\nnamespace {\n";
    WriteArray(source, "kIconTrueColor", iconTrueColor);
    WriteArray(source, "kIconPalette", iconPalette);
    WriteArray(source, "kLogo", logo);
    source << "}  // namespace\n\n"
              "std::span<const std::uint8_t> IconTrueColorPng() { return kIconTrueColor; }\n"
              "std::span<const std::uint8_t> IconPalettePng() { return kIconPalette; }\n"
              "std::span<const std::uint8_t> LogoPng() { return kLogo; }\n\n"
              "}  // namespace orvane::resources\n";
    const bool written = WriteFile(folder + "/icon-32.png", iconTrueColor) &&
                         WriteFile(folder + "/icon-32-256.png", iconPalette) &&
                         WriteFile(folder + "/logo.png", logo) && static_cast<bool>(source);
    if (!written) {
        std::cerr << "draw_artwork: cannot write into " << folder << '\n';
        return 1;
    }
    return 0;
}
