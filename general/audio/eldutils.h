#ifndef ELDUTILS_H
#define ELDUTILS_H

#include <cstdint>

#include <QString>

#include "zorvexp.h"

// The EDID-like data an HDMI or DisplayPort sink reports to its sound
// device: monitor name, connection and the short audio descriptors that
// say which codecs, channel counts and rates it takes.
class ZORV_PUBLIC ELD
{
  public:
    ELD() = default;
    ELD(const char *buf, int size);

    bool isValid() const { return m_e.valid; }
    QString product_name() const;
    QString connection_name() const;
    int maxLPCMChannels() const;
    int maxChannels() const;
    QString codecs_desc() const;
    QString eld_version_name() const;
    QString edid_version_name() const;
    QString info_desc() const;
    QString channel_allocation_desc() const;
    QString sad_desc(int index) const;
    static QString print_pcm_rates(int pcm);
    static QString print_pcm_bits(int pcm);
    void show() const;

    // 0 when the block is a usable ELD, -1 otherwise (the record is then
    // not valid).
    int update_eld(const char *buf, int size);
    void update_sad(int index, const unsigned char *buf);

    enum
    {
        kMaxSADs        = 16,
        kMaxNameLength  = 16,
        kFixedPartSize  = 20,
    };

    struct cea_sad
    {
        int channels {0};
        int format {0};       // coding type, 0 to 17
        int rates {0};        // rate flags: 32 for 32 kHz up to 4096 for 192 kHz
        int sample_bits {0};  // linear PCM: bit 0 16, bit 1 20, bit 2 24 bits
        int max_bitrate {0};  // bits per second
        int profile {0};
    };

    struct eld_data
    {
        bool     valid {false};
        int      eld_size {0};
        int      baseline_len {0};
        int      eld_ver {0};
        int      cea_edid_ver {0};
        char     monitor_name[kMaxNameLength + 1] {};
        int      manufacture_id {0};
        int      product_id {0};
        uint64_t port_id {0};
        uint64_t formats {0};
        int      support_hdcp {0};
        int      support_ai {0};
        int      conn_type {0};
        int      aud_synch_delay {0};
        int      spk_alloc {0};
        int      sad_count {0};
        cea_sad  sad[kMaxSADs];
    };

    const eld_data &data() const { return m_e; }

  private:
    eld_data m_e;
};

#endif // ELDUTILS_H
