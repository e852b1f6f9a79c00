#include "tuningrequest.h"

#include "recordinginfo.h"
#include "tvrec.h"

QString TuningRequest::toString(void) const
{
    return QString("Program(%1) channel(%2) input(%3) flags(%4)")
        .arg(program ? program->toString(ProgramInfo::kVerbosityFull, ":", "\"")
                     : QString("NULL"),
             channel, input, TVRec::FlagToString(flags));
}
