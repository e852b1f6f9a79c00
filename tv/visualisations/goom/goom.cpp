#include "visualisations/goom/goom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include <QtEndian>

namespace
{

// How far the old picture moves towards the centre each update.
constexpr double kZoom = 1.04;
// Degrees the hue turns per update; the right trace is opposite the left.
constexpr uint32_t kHueStep = 3;

// Alpha is the fourth byte in memory whatever the host's byte order.
constexpr uint32_t kAlpha =
    Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 0xFF000000U : 0x000000FFU;

uint32_t PackRGBA(uint32_t r, uint32_t g, uint32_t b)
{
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        return r | (g << 8) | (b << 16) | kAlpha;
    return (r << 24) | (g << 16) | (b << 8) | kAlpha;
}

// Seven eighths of every byte at once, rounding down, so that any value
// reaches zero after a bounded number of updates.
inline uint32_t Fade(uint32_t p)
{
    return ((p >> 1) & 0x7F7F7F7FU) + ((p >> 2) & 0x3F3F3F3FU) +
           ((p >> 3) & 0x1F1F1F1FU);
}

inline uint64_t Fade2(uint64_t p)
{
    return ((p >> 1) & 0x7F7F7F7F7F7F7F7FULL) + ((p >> 2) & 0x3F3F3F3F3F3F3F3FULL) +
           ((p >> 3) & 0x1F1F1F1F1F1F1F1FULL);
}
constexpr uint64_t kAlpha2 = (uint64_t(kAlpha) << 32) | kAlpha;

uint32_t HueColour(uint32_t hue, uint32_t value)
{
    hue %= 360;
    uint32_t sector = hue / 60;
    uint32_t rise = value * (hue % 60) / 60;
    uint32_t fall = value - rise;
    switch (sector)
    {
        case 0:  return PackRGBA(value, rise, 0);
        case 1:  return PackRGBA(fall, value, 0);
        case 2:  return PackRGBA(0, value, rise);
        case 3:  return PackRGBA(0, fall, value);
        case 4:  return PackRGBA(rise, 0, value);
        default: return PackRGBA(value, 0, fall);
    }
}

struct ColumnRun
{
    int m_to {0};
    int m_from {0};
    int m_count {0};
};

struct GoomState
{
    int                   m_width {0};
    int                   m_height {0};
    std::vector<uint32_t> m_pictures[2];
    // For each output row the input row it shows; -1 where the zoom looks
    // outside the picture.
    std::vector<int>      m_sourceRow;
    // The output columns whose input lies inside: [first, end).
    int                   m_firstColumn {0};
    int                   m_endColumn {0};
    // The zoom moves columns in runs of consecutive ones, the same for
    // every row.
    std::vector<ColumnRun> m_runs;
    int                   m_last {0};
    uint32_t              m_updates {0};
};

std::mutex  s_lock;
GoomState  *s_state = nullptr;

std::vector<int> ZoomMap(int size)
{
    std::vector<int> map(static_cast<size_t>(size));
    double centre = size / 2.0;
    for (int i = 0; i < size; ++i)
    {
        int from = static_cast<int>(
            std::floor(centre + (i + 0.5 - centre) * kZoom));
        map[i] = from >= 0 && from < size ? from : -1;
    }
    return map;
}

// Fades count pixels from in into out, two to a register.
void FadeRun(const uint32_t *in, uint32_t *out, int count)
{
    int x = 0;
    for (; x + 1 < count; x += 2)
    {
        uint64_t pair;
        std::memcpy(&pair, in + x, sizeof(pair));
        pair = Fade2(pair) | kAlpha2;
        std::memcpy(out + x, &pair, sizeof(pair));
    }
    if (x < count)
        out[x] = Fade(in[x]) | kAlpha;
}

void ZoomAndFade(const GoomState &state, const uint32_t *from, uint32_t *to)
{
    const int width = state.m_width;
    const int height = state.m_height;
    const int first = state.m_firstColumn;
    const int end = state.m_endColumn;
    const int *rows = state.m_sourceRow.data();
    for (int y = 0; y < height; ++y)
    {
        uint32_t *out = to + static_cast<size_t>(y) * width;
        const int row = rows[y];
        if (row < 0)
        {
            std::fill(out, out + width, kAlpha);
            continue;
        }
        const uint32_t *in = from + static_cast<size_t>(row) * width;
        std::fill(out, out + first, kAlpha);
        for (const ColumnRun &run : state.m_runs)
            FadeRun(in + run.m_from, out + run.m_to, run.m_count);
        std::fill(out + end, out + width, kAlpha);
    }
}

// One channel as a connected line across the picture around its base row.
void DrawTrace(const GoomState &state, uint32_t *picture,
               const int16_t *samples, int baseRow, uint32_t colour)
{
    const int width = state.m_width;
    const int height = state.m_height;
    const int swing = std::max(1, height / 4);
    int previous = -1;
    for (int x = 0; x < width; ++x)
    {
        int sample = samples[static_cast<int64_t>(x) * 512 / width];
        int y = baseRow - sample * swing / 32768;
        y = std::clamp(y, 0, height - 1);
        int top = previous < 0 ? y : std::min(previous, y);
        int bottom = previous < 0 ? y : std::max(previous, y);
        for (int row = top; row <= bottom; ++row)
            picture[static_cast<size_t>(row) * width + x] = colour;
        previous = y;
    }
}

} // namespace

void goom_init(int width, int height, int /*cinemascope*/)
{
    std::lock_guard<std::mutex> locker(s_lock);
    delete s_state;
    s_state = new GoomState;
    if (width <= 0 || height <= 0)
        return;

    s_state->m_width = width;
    s_state->m_height = height;
    const size_t pixels = static_cast<size_t>(width) * height;
    s_state->m_pictures[0].assign(pixels, kAlpha);
    s_state->m_pictures[1].assign(pixels, kAlpha);
    s_state->m_sourceRow = ZoomMap(height);
    const std::vector<int> columns = ZoomMap(width);
    auto inside = [](int column) { return column >= 0; };
    s_state->m_firstColumn = static_cast<int>(
        std::find_if(columns.begin(), columns.end(), inside) - columns.begin());
    s_state->m_endColumn = static_cast<int>(
        columns.rend() - std::find_if(columns.rbegin(), columns.rend(), inside));
    for (int x = s_state->m_firstColumn; x < s_state->m_endColumn; ++x)
    {
        std::vector<ColumnRun> &runs = s_state->m_runs;
        if (!runs.empty() && runs.back().m_to + runs.back().m_count == x &&
            runs.back().m_from + runs.back().m_count == columns[x])
            ++runs.back().m_count;
        else
            runs.push_back({x, columns[x], 1});
    }
}

uint32_t *goom_update(const int16_t data[2][512], int /*forced*/)
{
    std::lock_guard<std::mutex> locker(s_lock);
    GoomState *state = s_state;
    if (!state || state->m_width <= 0 || !data)
        return nullptr;

    const uint32_t *previous = state->m_pictures[state->m_last].data();
    state->m_last ^= 1;
    uint32_t *picture = state->m_pictures[state->m_last].data();
    ZoomAndFade(*state, previous, picture);

    // Brightness follows the block's loudness; silence draws nothing, so
    // the picture fades out.
    double energy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            energy += static_cast<double>(data[c][i]) * data[c][i];
    double rms = std::sqrt(energy / 1024.0);
    uint32_t value = static_cast<uint32_t>(std::min(255.0, rms / 16.0));

    uint32_t hue = state->m_updates * kHueStep;
    ++state->m_updates;
    if (value > 0)
    {
        DrawTrace(*state, picture, data[0], state->m_height / 3,
                  HueColour(hue, value));
        DrawTrace(*state, picture, data[1], state->m_height * 2 / 3,
                  HueColour(hue + 180, value));
    }
    return picture;
}

void goom_close(void)
{
    std::lock_guard<std::mutex> locker(s_lock);
    delete s_state;
    s_state = nullptr;
}
