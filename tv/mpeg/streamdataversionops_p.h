#ifndef STREAMDATAVERSIONOPS_P_H
#define STREAMDATAVERSIONOPS_P_H

// Private to the stream-data sources: the five version-record accessors
// that every table kind keyed by a 32-bit number has, each under the
// class's state lock.

#define STREAMDATA_VERSION_OPS(CLASS, KIND, RECORD)                          \
    int CLASS::Version##KIND(uint32_t key) const                             \
    {                                                                        \
        std::lock_guard<std::mutex> locker(m_stateLock);                     \
        return RECORD.Version(key);                                          \
    }                                                                        \
    void CLASS::SetVersion##KIND(uint32_t key, int version,                  \
                                 uint32_t last_section)                      \
    {                                                                        \
        std::lock_guard<std::mutex> locker(m_stateLock);                     \
        RECORD.SetVersion(key, version, last_section);                       \
    }                                                                        \
    void CLASS::Set##KIND##SectionSeen(uint32_t key, uint32_t section)       \
    {                                                                        \
        std::lock_guard<std::mutex> locker(m_stateLock);                     \
        RECORD.SetSectionSeen(key, section);                                 \
    }                                                                        \
    bool CLASS::KIND##SectionSeen(uint32_t key, uint32_t section) const      \
    {                                                                        \
        std::lock_guard<std::mutex> locker(m_stateLock);                     \
        return RECORD.SectionSeen(key, section);                             \
    }                                                                        \
    bool CLASS::HasAll##KIND##Sections(uint32_t key) const                   \
    {                                                                        \
        std::lock_guard<std::mutex> locker(m_stateLock);                     \
        return RECORD.HasAllSections(key);                                   \
    }

#endif // STREAMDATAVERSIONOPS_P_H
