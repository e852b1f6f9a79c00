#ifndef TUNINGREQUEST_H
#define TUNINGREQUEST_H

// One step of what a recorder controller is to tune to, queued by the
// command that wants the change and carried out by the controller's event
// loop. A plain value: the program it points at is not owned.

#include <QString>

#include "zorvtvexp.h"

class RecordingInfo;

class ZTV_PUBLIC TuningRequest
{
  public:
    explicit TuningRequest(uint f) : flags(f) {}
    TuningRequest(uint f, const QString &ch, const QString &in = QString())
        : flags(f), channel(ch), input(in) {}
    TuningRequest(uint f, RecordingInfo *p) : flags(f), program(p) {}

    // "Program(%1) channel(%2) input(%3) flags(%4)".
    QString toString(void) const;

    // The request names a program inside the multiplex already received;
    // only the same-multiplex check of tuning fills these fields.
    bool IsOnSameMultiplex(void) const
    {
        return minorChannel || (programNumber >= 0);
    }

    uint           flags;
    RecordingInfo *program {nullptr};
    QString        channel;
    QString        input;
    uint           majorChannel {0};
    uint           minorChannel {0};
    int            programNumber {-1};
};

#endif // TUNINGREQUEST_H
