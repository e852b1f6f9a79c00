#include "diseqcrotor.h"

#include <cmath>

#include <QStringList>

#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "diseqc_p.h"
#include "diseqcfrontend.h"

namespace
{
const DiSEqCDevDevice::TypeTable kRotorTypeTable[] =
{
    { "diseqc_1_2", DiSEqCDevRotor::kTypeDiSEqC_1_2 },
    { "diseqc_1_3", DiSEqCDevRotor::kTypeDiSEqC_1_3 },
    { nullptr,      DiSEqCDevRotor::kTypeDiSEqC_1_2 },
};

// The positioner's address and its commands.
constexpr uint kAddressPositioner   = 0x31;
constexpr uint kCommandGotoStored   = 0x6b;
constexpr uint kCommandGotoAngular  = 0x6e;

constexpr unsigned long kRotorWait = 100 * 1000;

constexpr double kToRadians = 0.017453292519943295;
constexpr double kToDegrees = 57.29577951308232;

// Where the dish is assumed to start when nobody knows where it is.
constexpr double kFarEnd = 75.0;

// A stored position matches a wanted one this close below it.
constexpr double kPositionSlack = 0.0001;

// The site's coordinates are kept with single precision.
double SettingInRadians(const QString &key)
{
    return double(gCoreContext->GetSetting(key, "").toFloat()) * kToRadians;
}

QString PosMapToString(const dbl_to_uint_t &posmap)
{
    QStringList pieces;
    for (auto it = posmap.cbegin(); it != posmap.cend(); ++it)
        pieces << QString("%1=%2").arg(QString::number(it.key(), 'g', 6))
                                  .arg(it.value());
    return pieces.join(":");
}

// Pieces that are not "position=number" are passed over.
void PosMapFromString(const QString &text, dbl_to_uint_t &posmap)
{
    const QStringList pieces = text.split(":", Qt::SkipEmptyParts);
    for (const QString &piece : pieces)
    {
        const QStringList parts = piece.split("=", Qt::SkipEmptyParts);
        if (parts.size() == 2)
            posmap[double(parts[0].toFloat())] = parts[1].toUInt();
    }
}
} // namespace

QString DiSEqCDevRotor::TypeToString(dvbdev_rotor_t type)
{
    return TableToString(type, kRotorTypeTable);
}

DiSEqCDevRotor::dvbdev_rotor_t DiSEqCDevRotor::TypeFromString(const QString &type)
{
    return dvbdev_rotor_t(TableFromString(type, kRotorTypeTable));
}

DiSEqCDevRotor::DiSEqCDevRotor(DiSEqCDevTree &tree, uint devid)
    : DiSEqCDevDevice(tree, devid)
{
    DiSEqCDevRotor::Reset();
}

DiSEqCDevRotor::~DiSEqCDevRotor()
{
    delete m_child;
}

void DiSEqCDevRotor::Reset(void)
{
    m_reset = true;
    if (m_child)
        m_child->Reset();
}

bool DiSEqCDevRotor::Execute(const DiSEqCDevSettings &settings,
                             const DTVMultiplex &tuning)
{
    const double position = settings.GetValue(GetDeviceID());
    bool success = true;

    if (m_reset || position != m_lastPosition)
    {
        switch (m_type)
        {
            case kTypeDiSEqC_1_2:
                success = ExecuteRotor(settings, tuning, position);
                break;
            case kTypeDiSEqC_1_3:
                success = ExecuteUSALS(settings, tuning, position);
                break;
            default:
                success = false;
                LOG(VB_GENERAL, LOG_ERR, LOC + "Unknown rotor type " +
                    QString("(%1)").arg(uint(m_type)));
                break;
        }

        // Taken over even after a failure, so that an unchanged position
        // is not retried until the rotor is reset. No channel type of this
        // system executes a tree, so nothing leans on either behaviour.
        m_lastPosition = position;
        m_reset = false;
        if (success)
            DiSEqCFrontend::Sleep(kRotorWait);
    }

    if (success && m_child)
        success = m_child->Execute(settings, tuning);

    return success;
}

bool DiSEqCDevRotor::IsCommandNeeded(const DiSEqCDevSettings &settings,
                                     const DTVMultiplex &tuning) const
{
    if (m_reset || settings.GetValue(GetDeviceID()) != m_lastPosition)
        return true;
    return m_child && m_child->IsCommandNeeded(settings, tuning);
}

uint DiSEqCDevRotor::GetVoltage(const DiSEqCDevSettings &settings,
                                const DTVMultiplex &tuning) const
{
    // The dish turns faster at 18 V.
    if (IsMoving(settings))
    {
        LOG(VB_CHANNEL, LOG_INFO, LOC +
            "Overriding voltage to 18V for faster rotor movement");
        return kDiSEqCVoltage18;
    }
    if (m_child)
        return m_child->GetVoltage(settings, tuning);
    return kDiSEqCVoltage18;
}

bool DiSEqCDevRotor::SetChild(uint ordinal, DiSEqCDevDevice *device)
{
    if (ordinal)
        return false;

    DiSEqCDevDevice *old_child = m_child;
    m_child = device;
    if (old_child != device)
        delete old_child;
    if (m_child)
    {
        m_child->SetOrdinal(ordinal);
        m_child->SetParent(this);
    }
    return true;
}

bool DiSEqCDevRotor::Load(void)
{
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT subtype,        rotor_positions, "
                      "       rotor_hi_speed, rotor_lo_speed, "
                      "       cmd_repeat "
                      "FROM diseqc_tree "
                      "WHERE diseqcid = :DEVID");
        query.bindValue(":DEVID", GetDeviceID());
        if (!query.exec() || !query.isActive())
        {
            ZorvDB::DBError("DiSEqCDevRotor::Load 1", query);
            return false;
        }
        if (query.next())
        {
            m_type    = TypeFromString(query.value(0).toString());
            m_speedHi = query.value(2).toDouble();
            m_speedLo = query.value(3).toDouble();
            m_repeat  = query.value(4).toUInt();
            PosMapFromString(query.value(1).toString(), m_posmap);
        }
    }

    delete m_child;
    m_child = nullptr;

    uint childid = 0;
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT diseqcid "
                      "FROM diseqc_tree "
                      "WHERE parentid = :DEVID");
        query.bindValue(":DEVID", GetDeviceID());
        if (!query.exec() || !query.isActive())
        {
            ZorvDB::DBError("DiSEqCDevRotor::Load 2", query);
            return false;
        }
        // A rotor carries one device; further rows are passed over.
        if (query.next())
            childid = query.value(0).toUInt();
    }
    if (childid)
        SetChild(0, CreateById(m_tree, childid));

    return true;
}

bool DiSEqCDevRotor::Store(void) const
{
    if (!StoreRow("rotor", TypeToString(m_type),
                  {{"rotor_hi_speed",  ":HISPEED", m_speedHi},
                   {"rotor_lo_speed",  ":LOSPEED", m_speedLo},
                   {"rotor_positions", ":POSMAP",  PosMapToString(m_posmap)}},
                  "DiSEqCDevRotor::Store"))
        return false;

    if (m_child)
        return m_child->Store();
    return true;
}

uint_to_dbl_t DiSEqCDevRotor::GetPosMap(void) const
{
    uint_to_dbl_t inv_posmap;
    for (auto it = m_posmap.cbegin(); it != m_posmap.cend(); ++it)
        inv_posmap[it.value()] = it.key();
    return inv_posmap;
}

void DiSEqCDevRotor::SetPosMap(const uint_to_dbl_t &inv_posmap)
{
    m_posmap.clear();
    for (auto it = inv_posmap.cbegin(); it != inv_posmap.cend(); ++it)
        m_posmap[it.value()] = it.key();
}

bool DiSEqCDevRotor::ExecuteRotor(const DiSEqCDevSettings & /*settings*/,
                                  const DTVMultiplex & /*tuning*/,
                                  double angle)
{
    // The first stored position at or just below the wanted one, else
    // the next higher one; beyond them all, the angle names the slot.
    int index = DiSEqCTruncate(angle);
    auto it = m_posmap.lowerBound(angle - kPositionSlack);
    if (it != m_posmap.end())
    {
        index = int(*it);
        StartRotorPositionTracking(CalculateAzimuth(angle));
    }

    LOG(VB_CHANNEL, LOG_INFO, LOC + "Rotor - " +
        QString("Goto Stored Position %1").arg(index));

    const unsigned char index_byte = uint(index) & 0xff;
    return m_tree.SendCommand(kAddressPositioner, kCommandGotoStored,
                              m_repeat, 1, &index_byte);
}

bool DiSEqCDevRotor::ExecuteUSALS(const DiSEqCDevSettings & /*settings*/,
                                  const DTVMultiplex & /*tuning*/,
                                  double angle)
{
    const double azimuth = CalculateAzimuth(angle);
    StartRotorPositionTracking(azimuth);

    LOG(VB_CHANNEL, LOG_INFO, LOC + "USALS Rotor - " +
        QString("Goto %1 (Azimuth %2)")
        .arg(QString::number(angle, 'g', 6))
        .arg(QString::number(azimuth, 'g', 6)));

    // Sixteenths of a degree: east above 0xe0, west above 0xd0.
    const uint az16 = uint(DiSEqCTruncate(std::fabs(azimuth) * 16.0));
    const unsigned char data[2] =
    {
        static_cast<unsigned char>(((azimuth > 0.0) ? 0xe0 : 0xd0) |
                                   ((az16 >> 8) & 0x0f)),
        static_cast<unsigned char>(az16 & 0xff),
    };

    return m_tree.SendCommand(kAddressPositioner, kCommandGotoAngular,
                              m_repeat, 2, data);
}

double DiSEqCDevRotor::CalculateAzimuth(double angle) const
{
    // Read on every call: the site may have been set up meanwhile.
    const double latitude  = SettingInRadians("Latitude");
    const double longitude = SettingInRadians("Longitude");
    const double satellite = angle * kToRadians;

    return std::atan(std::tan(satellite - longitude) / std::sin(latitude)) *
           kToDegrees;
}

double DiSEqCDevRotor::GetProgress(void) const
{
    if (m_moveTime == 0.0)
        return 1.0;

    const double speed = (m_tree.GetVoltage() == kDiSEqCVoltage18)
                             ? m_speedHi : m_speedLo;
    const double change = std::fabs(m_desiredAzimuth - m_lastAzimuth);

    // Without a speed (or a distance) the movement has no duration; ending
    // it at once keeps the dish from counting as moving for ever.
    if (!(speed > 0.0) || change == 0.0)
    {
        RotationComplete();
        return 1.0;
    }

    const double duration = change / speed;
    const double progress = (DiSEqCFrontend::Now() - m_moveTime) / duration;
    if (progress > 1.0)
    {
        RotationComplete();
        return 1.0;
    }
    return progress;
}

double DiSEqCDevRotor::GetApproxAzimuth(void) const
{
    if (m_moveTime == 0.0)
        return m_lastAzimuth;

    // The progress may end the movement, which moves the start along.
    const double progress = GetProgress();
    return m_lastAzimuth + ((m_desiredAzimuth - m_lastAzimuth) * progress);
}

void DiSEqCDevRotor::StartRotorPositionTracking(double azimuth)
{
    // Where the dish is now comes from the movement it is on, so it is
    // worked out before the new target replaces the old one.
    if (m_lastPosKnown || m_moveTime > 0.0)
        m_lastAzimuth = GetApproxAzimuth();
    else
        m_lastAzimuth = azimuth > 0.0 ? -kFarEnd : kFarEnd;

    m_desiredAzimuth = azimuth;
    m_moveTime = DiSEqCFrontend::Now();
}

void DiSEqCDevRotor::RotationComplete(void) const
{
    m_moveTime = 0.0;
    m_lastPosKnown = true;
    m_lastAzimuth = m_desiredAzimuth;
}

bool DiSEqCDevRotor::IsMoving(const DiSEqCDevSettings &settings) const
{
    // A new position that has not been commanded yet counts as movement.
    return m_lastPosKnown &&
           (GetProgress() < 1.0 ||
            settings.GetValue(GetDeviceID()) != m_lastPosition);
}
