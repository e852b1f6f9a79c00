#include "diseqcswitch.h"

#include <cerrno>

#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "diseqc_p.h"
#include "diseqcfrontend.h"
#include "diseqclnb.h"

namespace
{
const DiSEqCDevDevice::TypeTable kSwitchTypeTable[] =
{
    { "legacy_sw21",  DiSEqCDevSwitch::kTypeLegacySW21        },
    { "legacy_sw42",  DiSEqCDevSwitch::kTypeLegacySW42        },
    { "legacy_sw64",  DiSEqCDevSwitch::kTypeLegacySW64        },
    { "tone",         DiSEqCDevSwitch::kTypeTone              },
    { "diseqc",       DiSEqCDevSwitch::kTypeDiSEqCCommitted   },
    { "diseqc_uncom", DiSEqCDevSwitch::kTypeDiSEqCUncommitted },
    { "voltage",      DiSEqCDevSwitch::kTypeVoltage           },
    { "mini_diseqc",  DiSEqCDevSwitch::kTypeMiniDiSEqC        },
    { nullptr,        DiSEqCDevSwitch::kTypeLegacySW21        },
};

// DiSEqC 1.0 and 1.1 port commands and their data nibble.
constexpr uint    kCommandCommitted   = 0x38;
constexpr uint    kCommandUncommitted = 0x39;
constexpr uint8_t kPortDataBase       = 0xf0;

constexpr unsigned long kSwitchWait = 100 * 1000;

} // namespace

QString DiSEqCDevSwitch::TypeToString(dvbdev_switch_t type)
{
    return TableToString(type, kSwitchTypeTable);
}

DiSEqCDevSwitch::dvbdev_switch_t DiSEqCDevSwitch::TypeFromString(
    const QString &type)
{
    return dvbdev_switch_t(TableFromString(type, kSwitchTypeTable));
}

DiSEqCDevSwitch::DiSEqCDevSwitch(DiSEqCDevTree &tree, uint devid)
    : DiSEqCDevDevice(tree, devid)
{
    m_children.resize(m_numPorts, nullptr);
    DiSEqCDevSwitch::Reset();
}

DiSEqCDevSwitch::~DiSEqCDevSwitch()
{
    DestroyChildren();
}

void DiSEqCDevSwitch::DestroyChildren(void)
{
    for (DiSEqCDevDevice *child : m_children)
        delete child;
    m_children.clear();
}

void DiSEqCDevSwitch::Reset(void)
{
    m_lastPos        = UINT32_MAX;
    m_lastHighBand   = UINT32_MAX;
    m_lastHorizontal = UINT32_MAX;
    for (DiSEqCDevDevice *child : m_children)
    {
        if (child)
            child->Reset();
    }
}

bool DiSEqCDevSwitch::Execute(const DiSEqCDevSettings &settings,
                              const DTVMultiplex &tuning)
{
    const int pos = GetPosition(settings);
    if (pos < 0)
        return false;

    bool success = true;
    if (ShouldSwitch(settings, tuning))
    {
        switch (m_type)
        {
            case kTypeTone:
                success = ExecuteTone(settings, tuning, pos);
                break;
            case kTypeDiSEqCCommitted:
            case kTypeDiSEqCUncommitted:
                success = ExecuteDiseqc(settings, tuning, pos);
                break;
            case kTypeLegacySW21:
            case kTypeLegacySW42:
            case kTypeLegacySW64:
                success = ExecuteLegacy(settings, tuning, pos);
                break;
            case kTypeVoltage:
                success = ExecuteVoltage(settings, tuning, pos);
                break;
            case kTypeMiniDiSEqC:
                success = ExecuteMiniDiSEqC(settings, tuning, pos);
                break;
            default:
                success = false;
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    QString("Unknown switch type (%1)").arg(uint(m_type)));
                break;
        }

        // The device behind the port needs time before it hears commands.
        if (m_children[pos]->IsCommandNeeded(settings, tuning))
        {
            LOG(VB_CHANNEL, LOG_INFO, LOC + "Waiting for switch");
            DiSEqCFrontend::Sleep(kSwitchWait);
        }

        // Taken over even after a failure, so that an unchanged port is
        // not retried until the switch is reset. No channel type of this
        // system executes a tree, so nothing leans on either behaviour.
        m_lastPos = pos;
    }

    if (!success)
        return false;

    return m_children[pos]->Execute(settings, tuning);
}

bool DiSEqCDevSwitch::IsCommandNeeded(const DiSEqCDevSettings &settings,
                                      const DTVMultiplex &tuning) const
{
    const int pos = GetPosition(settings);
    if (pos < 0)
        return false;

    return ShouldSwitch(settings, tuning) ||
           m_children[pos]->IsCommandNeeded(settings, tuning);
}

uint DiSEqCDevSwitch::GetVoltage(const DiSEqCDevSettings &settings,
                                 const DTVMultiplex &tuning) const
{
    DiSEqCDevDevice *child = GetSelectedChild(settings);
    if (child)
        return child->GetVoltage(settings, tuning);
    return kDiSEqCVoltage18;
}

DiSEqCDevDevice *DiSEqCDevSwitch::GetSelectedChild(
    const DiSEqCDevSettings &settings) const
{
    const int pos = GetPosition(settings);
    if (pos < 0)
        return nullptr;
    return m_children[pos];
}

DiSEqCDevDevice *DiSEqCDevSwitch::GetChild(uint ordinal)
{
    if (ordinal < m_children.size())
        return m_children[ordinal];
    return nullptr;
}

bool DiSEqCDevSwitch::SetChild(uint ordinal, DiSEqCDevDevice *device)
{
    if (ordinal >= m_children.size())
        return false;

    DiSEqCDevDevice *old_child = m_children[ordinal];
    m_children[ordinal] = device;
    if (old_child != device)
        delete old_child;
    if (device)
    {
        device->SetOrdinal(ordinal);
        device->SetParent(this);
    }
    return true;
}

void DiSEqCDevSwitch::SetNumPorts(uint num_ports)
{
    const uint old_num = m_children.size();
    for (uint ch = num_ports; ch < old_num; ++ch)
        delete m_children[ch];
    m_children.resize(num_ports, nullptr);
    m_numPorts = num_ports;
}

int DiSEqCDevSwitch::GetPosition(const DiSEqCDevSettings &settings) const
{
    const int pos = DiSEqCTruncate(settings.GetValue(GetDeviceID()));

    if (pos >= int(m_numPorts))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Port %1 ").arg(qint64(pos) + 1) +
            QString("is not in range [0..%1)").arg(m_numPorts));
        return -1;
    }

    if (pos >= 0 && !m_children[pos])
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Port %1 ").arg(pos + 1) +
            "has no connected devices configured.");
        return -1;
    }

    return pos;
}

void DiSEqCDevSwitch::GetBandAndPolarity(const DiSEqCDevSettings &settings,
                                         const DTVMultiplex &tuning,
                                         bool &high_band,
                                         bool &horizontal) const
{
    high_band  = false;
    horizontal = false;
    const DiSEqCDevLNB *lnb = m_tree.FindLNB(settings);
    if (lnb)
    {
        high_band  = lnb->IsHighBand(tuning);
        horizontal = lnb->IsHorizontal(tuning);
    }
}

bool DiSEqCDevSwitch::ShouldSwitch(const DiSEqCDevSettings &settings,
                                   const DTVMultiplex &tuning) const
{
    const int pos = GetPosition(settings);
    if (pos < 0)
        return false;

    bool high_band  = false;
    bool horizontal = false;
    switch (m_type)
    {
        case kTypeDiSEqCCommitted:
            // The committed command also carries band and polarity, so a
            // change of either is sent even on the same port.
            GetBandAndPolarity(settings, tuning, high_band, horizontal);
            if (uint(high_band) != m_lastHighBand ||
                uint(horizontal) != m_lastHorizontal)
                return true;
            break;
        case kTypeLegacySW42:
        case kTypeLegacySW64:
            // These take the polarity as part of their port command.
            GetBandAndPolarity(settings, tuning, high_band, horizontal);
            if (uint(horizontal) != m_lastHorizontal)
                return true;
            break;
        case kTypeTone:
        case kTypeVoltage:
            // Nothing tells whether something else changed the tone or the
            // voltage since, so these are always commanded.
            return true;
        default:
            break;
    }

    return uint(pos) != m_lastPos;
}

bool DiSEqCDevSwitch::ExecuteLegacy(const DiSEqCDevSettings & /*settings*/,
                                    const DTVMultiplex & /*tuning*/,
                                    uint /*pos*/)
{
    LOG(VB_GENERAL, LOG_ERR, LOC + "You must compile with a newer version of "
        "the linux headers for DishNet Legacy switch support.");
    return false;
}

bool DiSEqCDevSwitch::ExecuteTone(const DiSEqCDevSettings & /*settings*/,
                                  const DTVMultiplex & /*tuning*/, uint pos)
{
    LOG(VB_CHANNEL, LOG_INFO, LOC + "Changing to Tone switch port " +
        QString("%1/2").arg(pos + 1));

    // Port 1 without the tone, port 2 with it.
    if (DiSEqCFrontend::Current()->SetTone(m_tree.GetFD(), pos != 0))
        return true;

    const int err = errno;
    LOG(VB_GENERAL, LOG_ERR, LOC + "Setting Tone Switch failed." +
        DiSEqCErrorText(err));
    return false;
}

bool DiSEqCDevSwitch::ExecuteVoltage(const DiSEqCDevSettings & /*settings*/,
                                     const DTVMultiplex & /*tuning*/, uint pos)
{
    LOG(VB_CHANNEL, LOG_INFO, LOC + "Changing to Voltage Switch port " +
        QString("%1/2").arg(pos + 1));

    // Port 1 at 13 V, port 2 at 18 V.
    const uint voltage = pos == 0 ? kDiSEqCVoltage13 : kDiSEqCVoltage18;
    if (DiSEqCFrontend::Current()->SetVoltage(m_tree.GetFD(), voltage))
        return true;

    const int err = errno;
    LOG(VB_GENERAL, LOG_ERR, LOC + "Setting Voltage Switch failed." +
        DiSEqCErrorText(err));
    return false;
}

bool DiSEqCDevSwitch::ExecuteMiniDiSEqC(const DiSEqCDevSettings & /*settings*/,
                                        const DTVMultiplex & /*tuning*/,
                                        uint pos)
{
    LOG(VB_CHANNEL, LOG_INFO, LOC + "Changing to MiniDiSEqC Switch port " +
        QString("%1/2").arg(pos + 1));

    // Port 1 on burst A, port 2 on burst B.
    if (DiSEqCFrontend::Current()->SendBurst(m_tree.GetFD(), pos != 0))
        return true;

    const int err = errno;
    LOG(VB_GENERAL, LOG_ERR, LOC + "Setting Mini DiSEqC Switch failed." +
        DiSEqCErrorText(err));
    return false;
}

bool DiSEqCDevSwitch::ExecuteDiseqc(const DiSEqCDevSettings &settings,
                                    const DTVMultiplex &tuning, uint pos)
{
    bool high_band  = false;
    bool horizontal = false;
    GetBandAndPolarity(settings, tuning, high_band, horizontal);

    if ((m_type == kTypeDiSEqCCommitted && m_numPorts > 4) ||
        (m_type == kTypeDiSEqCUncommitted && m_numPorts > 16))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Invalid number of ports for DiSEqC 1.x Switch (%1)")
            .arg(m_numPorts));
        return false;
    }

    uint cmd = kCommandCommitted;
    uint8_t data = kPortDataBase;
    if (m_type == kTypeDiSEqCUncommitted)
    {
        cmd = kCommandUncommitted;
        data |= uint8_t(pos);
    }
    else
    {
        data |= uint8_t(pos << 2);
        if (horizontal)
            data |= 0x02;
        if (high_band)
            data |= 0x01;
    }

    LOG(VB_CHANNEL, LOG_INFO, LOC + "Changing to DiSEqC switch port " +
        QString("%1/%2").arg(pos + 1).arg(m_numPorts));

    const bool ret = m_tree.SendCommand(m_address, cmd, m_repeat, 1, &data);
    if (ret)
    {
        m_lastHighBand   = high_band;
        m_lastHorizontal = horizontal;
    }
    return ret;
}

bool DiSEqCDevSwitch::Load(void)
{
    DestroyChildren();

    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT subtype, address, switch_ports, cmd_repeat "
                      "FROM diseqc_tree "
                      "WHERE diseqcid = :DEVID");
        query.bindValue(":DEVID", GetDeviceID());
        if (!query.exec() || !query.isActive())
        {
            ZorvDB::DBError("DiSEqCDevSwitch::Load 1", query);
            m_children.resize(m_numPorts, nullptr);
            return false;
        }
        if (query.next())
        {
            m_type     = TypeFromString(query.value(0).toString());
            m_address  = query.value(1).toUInt();
            m_numPorts = query.value(2).toUInt();
            m_repeat   = query.value(3).toUInt();
        }
        // Every port has its slot, also when the row was missing.
        m_children.resize(m_numPorts, nullptr);
    }

    // The rows are read in full before the children load theirs.
    QList<QPair<uint, uint>> rows;
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT diseqcid, ordinal "
                      "FROM diseqc_tree "
                      "WHERE parentid = :DEVID");
        query.bindValue(":DEVID", GetDeviceID());
        if (!query.exec() || !query.isActive())
        {
            ZorvDB::DBError("DiSEqCDevSwitch::Load 2", query);
            return false;
        }
        while (query.next())
            rows.push_back({query.value(0).toUInt(), query.value(1).toUInt()});
    }

    for (const auto &row : qAsConst(rows))
    {
        DiSEqCDevDevice *child = CreateById(m_tree, row.first);
        if (child && !SetChild(row.second, child))
        {
            // Its row goes at the next store of the tree: no port can
            // ever hold it.
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Switch port out of range (%1 > %2)")
                .arg(row.second + 1).arg(m_numPorts));
            delete child;
        }
    }

    return true;
}

bool DiSEqCDevSwitch::Store(void) const
{
    if (!StoreRow("switch", TypeToString(m_type),
                  {{"address",      ":ADDRESS", m_address},
                   {"switch_ports", ":PORTS",   m_numPorts}},
                  "DiSEqCDevSwitch::Store"))
        return false;

    // Every child is written even after one fails.
    bool success = true;
    for (DiSEqCDevDevice *child : m_children)
    {
        if (child && !child->Store())
            success = false;
    }
    return success;
}
