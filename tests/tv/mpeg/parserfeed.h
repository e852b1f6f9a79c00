#ifndef ZORV_TEST_PARSERFEED_H
#define ZORV_TEST_PARSERFEED_H

// Feeds a byte stream to an H264Parser the way the recorder does: in
// pieces, each with the stream position of its first byte, calling again
// with the rest of a piece after every frame start.

#include <cstdint>
#include <vector>

#include "mpeg/h264parser.h"

struct FrameEvent
{
    uint64_t pieceOffset;   // offset given with the call
    uint64_t consumedTo;    // stream position just after the returned count
    bool     key;
    uint64_t keyOffset;
    char     fieldType;
};

// Pieces end at the given stream positions (and at the end of data).
inline std::vector<FrameEvent> FeedSplits(H264Parser &parser,
                                          const std::vector<uint8_t> &data,
                                          const std::vector<size_t> &splits)
{
    std::vector<FrameEvent> events;
    size_t start = 0;
    size_t next = 0;
    while (start < data.size())
    {
        size_t end = data.size();
        while (next < splits.size() && splits[next] <= start)
            ++next;
        if (next < splits.size() && splits[next] < end)
            end = splits[next];

        size_t pos = start;
        int calls = 0;
        while (pos < end && calls++ < 100000)
        {
            uint32_t used = parser.addBytes(data.data() + pos,
                                            uint32_t(end - pos), start);
            if (used == 0)
                break;
            pos += used;
            if (parser.FrameStarted())
            {
                events.push_back({ start, pos, parser.KeyFrameStarted(),
                                   parser.KeyFrameOffset(),
                                   parser.FieldType() });
            }
        }
        start = end;
    }
    return events;
}

inline std::vector<FrameEvent> FeedPieces(H264Parser &parser,
                                          const std::vector<uint8_t> &data,
                                          size_t piece)
{
    std::vector<size_t> splits;
    for (size_t pos = piece; pos < data.size(); pos += piece)
        splits.push_back(pos);
    return FeedSplits(parser, data, splits);
}

#endif // ZORV_TEST_PARSERFEED_H
