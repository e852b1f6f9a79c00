#ifndef PLIST_H
#define PLIST_H

#include <QHash>
#include <QVariant>
#include <QVector>

#include "zorvbaseexp.h"

class QByteArray;
class QIODevice;
class QXmlStreamWriter;

// Reads a binary property list ("bplist00") into a tree of QVariants and
// writes the tree out as an XML property list. The parse runs in the
// constructor; outside input is never followed beyond its end, and cycles
// or very deep nesting leave null values in their place.
class ZBASE_PUBLIC PList
{
  public:
    explicit PList(const QByteArray &data);

    QVariant GetValue(const QString &key);
    QString  ToString(void);
    bool     ToXML(QIODevice *device);

  private:
    void     ParseBinaryPList(const QByteArray &data);
    // False when the budget had no room left for the value: the parse
    // stops there, keeping what it has read.
    bool     ParseBinaryNode(quint64 num, QVariant &value);
    bool     TakeBudget(quint64 nodes);
    const quint8 *GetBinaryObject(quint64 num);
    static quint64 GetBinaryUInt(const quint8 *p, quint64 size);
    bool     GetBinaryCount(const quint8 **data, quint64 &count) const;
    QVariant ParseBinaryUInt(const quint8 *data);
    QVariant ParseBinaryReal(const quint8 *data);
    QVariant ParseBinaryDate(const quint8 *data);
    QVariant ParseBinaryData(const quint8 *data);
    QVariant ParseBinaryString(const quint8 *data);
    QVariant ParseBinaryUnicode(const quint8 *data);
    QVariant ParseBinaryArray(const quint8 *data);
    QVariant ParseBinaryDict(const quint8 *data);

    bool ToXML(const QVariant &data, QXmlStreamWriter &xml);
    void DictToXML(const QVariant &data, QXmlStreamWriter &xml);
    void ArrayToXML(const QVariant &data, QXmlStreamWriter &xml);

    quint64 BytesLeft(const quint8 *p) const;

    QVariant      m_result;
    const quint8 *m_data        {nullptr};
    const quint8 *m_end         {nullptr};
    const quint8 *m_offsetTable {nullptr};
    quint64       m_rootObj     {0};
    quint64       m_numObjs     {0};
    quint8        m_offsetSize  {0};
    quint8        m_parmSize    {0};

    // Objects being parsed (to stop cycles) and objects already parsed
    // (shared references are read once), with the number of values each
    // stands for in the tree, placeholders included. The tree may hold only
    // so many values, so a small document of shared references cannot
    // expand without bound; once they are spent the parse stops.
    struct ParsedObject
    {
        QVariant value;
        quint64  nodes {0};
    };
    QVector<quint64>              m_parseStack;
    QHash<quint64, ParsedObject>  m_parsed;
    quint64                       m_nodeBudget {0};
    bool                          m_budgetSpent {false};
};

#endif // PLIST_H
