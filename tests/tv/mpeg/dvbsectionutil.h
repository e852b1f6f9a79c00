#ifndef ZORV_TEST_DVBSECTIONUTIL_H
#define ZORV_TEST_DVBSECTIONUTIL_H

// Bodies of DVB service information sections for the stream data tests.

#include <cstdint>
#include <string>
#include <vector>

#include "mpegtestutil.h"

namespace dvbtest {

using mpegtest::Bytes;
using mpegtest::Concat;

inline Bytes U16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v & 0xff)}; }
inline Bytes Len12(size_t v)
{
    return {uint8_t(0xf0 | ((v >> 8) & 0x0f)), uint8_t(v & 0xff)};
}

struct Transport
{
    uint16_t tsid;
    uint16_t onid;
    Bytes    descriptors;
};

// NIT or BAT body: first-loop descriptors and the transport loop.
inline Bytes NitBody(const std::vector<Transport> &ts, const Bytes &first = {})
{
    Bytes loop;
    for (const Transport &t : ts)
        loop = Concat({loop, U16(t.tsid), U16(t.onid), Len12(t.descriptors.size()), t.descriptors});
    return Concat({Len12(first.size()), first, Len12(loop.size()), loop});
}

struct Service
{
    uint16_t id;
    bool     eitSchedule;
    bool     eitPresentFollowing;
    Bytes    descriptors;
};

inline Bytes SdtBody(uint16_t onid, const std::vector<Service> &services)
{
    Bytes b = Concat({U16(onid), {0xff}});
    for (const Service &s : services)
    {
        b = Concat({b, U16(s.id),
                    {uint8_t(0xfc | (s.eitSchedule ? 2 : 0) | (s.eitPresentFollowing ? 1 : 0))},
                    {uint8_t(0x80 | ((s.descriptors.size() >> 8) & 0x0f)),
                     uint8_t(s.descriptors.size() & 0xff)},
                    s.descriptors});
    }
    return b;
}

struct Event
{
    uint16_t id;
    Bytes    start;    // 5 bytes: MJD and BCD hh mm ss
    Bytes    duration; // 3 BCD bytes
    Bytes    descriptors;
};

inline Bytes EitBody(uint16_t tsid, uint16_t onid, const std::vector<Event> &events)
{
    Bytes b = Concat({U16(tsid), U16(onid), {0x00, 0x4e}});
    for (const Event &e : events)
    {
        b = Concat({b, U16(e.id), e.start, e.duration,
                    {uint8_t(0x80 | ((e.descriptors.size() >> 8) & 0x0f)),
                     uint8_t(e.descriptors.size() & 0xff)},
                    e.descriptors});
    }
    return b;
}

// Short event descriptor: language, name and text.
inline Bytes ShortEvent(const std::string &name, const std::string &text)
{
    Bytes p = {'e', 'n', 'g', uint8_t(name.size())};
    p.insert(p.end(), name.begin(), name.end());
    p.push_back(uint8_t(text.size()));
    p.insert(p.end(), text.begin(), text.end());
    return mpegtest::Descriptor(0x4d, p);
}

// A time and date section: short form, no CRC.
inline Bytes TdtSection(const Bytes &utc)
{
    Bytes s = {0x70, 0x70, 0x05};
    s.insert(s.end(), utc.begin(), utc.end());
    return s;
}

// Content information body: content id, BCD duration, descriptor loop.
inline Bytes CitBody(uint32_t contentId, const Bytes &duration, const Bytes &descriptors)
{
    return Concat({U16(contentId >> 16), U16(contentId & 0xffff), duration,
                   Len12(descriptors.size()), descriptors});
}

struct StartGroup
{
    uint16_t mjd;
    Bytes    times; // 3 BCD bytes per start time
};

inline Bytes Transmission(uint16_t tsid, uint16_t onid, uint16_t sid,
                          const std::vector<StartGroup> &groups)
{
    Bytes p = Concat({U16(tsid), U16(onid), U16(sid)});
    for (const StartGroup &g : groups)
        p = Concat({p, U16(g.mjd), {uint8_t(g.times.size())}, g.times});
    return mpegtest::Descriptor(0xf2, p);
}

} // namespace dvbtest

#endif // ZORV_TEST_DVBSECTIONUTIL_H
