#include "cardinput.h"

#include "cardutil.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"

CardInput::CardInput(const QString &cardtype, bool isNewInput, uint cardid)
    : m_cardType(cardtype), m_isNewInput(isNewInput), m_cardId(cardid)
{
    m_hasDiSEqC = CardUtil::IsInNeedOfExternalInputConf(cardid);
}

void CardInput::LoadByCardAndName(uint cardid, const QString &inputname)
{
    m_cardId = cardid;
    m_inputName = inputname;
    m_inputId = 0;
    m_sourceId = 0;
    m_sourceName = "";

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardinput.cardinputid, cardinput.sourceid, "
                  "       videosource.name "
                  "FROM cardinput "
                  "LEFT JOIN videosource "
                  "       ON videosource.sourceid = cardinput.sourceid "
                  "WHERE cardinput.cardid    = :CARDID AND "
                  "      cardinput.inputname = :INPUTNAME");
    query.bindValue(":CARDID", cardid);
    query.bindValue(":INPUTNAME", inputname);
    if (!query.exec())
    {
        ZorvDB::DBError("CardInput::LoadByCardAndName", query);
        return;
    }
    if (!query.next())
        return;

    m_inputId = query.value(0).toUInt();
    m_sourceId = query.value(1).toUInt();
    const QString name = query.value(2).toString();
    m_sourceName = name.isNull() ? QString("") : name;
}
