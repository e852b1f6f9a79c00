#ifndef IMPORTRECORDER_H
#define IMPORTRECORDER_H

// The recorder of the "IMPORT" and "DEMO" card types: it records nothing.
// It links the file the card names into place at the recording's path,
// opens it to prove it can be read and has its seek table rebuilt by a
// player without display.

#include "recorders/dtvrecorder.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC ImportRecorder : public DTVRecorder
{
  public:
    // A candidate file must be larger than this to be taken.
    static constexpr qint64 kMinImportSize = 1560;

    explicit ImportRecorder(TVRec *rec);
    ~ImportRecorder() override = default;

    void run(void) override;
    void ApplyProfileOptions(RecordingProfile *profile,
                             const QString &videodev,
                             const QString &audiodev,
                             const QString &vbidev) override;

    bool Open(void);
    void Close(void);

  protected:
    void ConnectStreamData(void) override {}
    // The seek-table rebuild has stored the totals; only the size and the
    // position map are this recorder's to store.
    void FinishRecording(void) override;

  private:
    QString Loc(void) const;
    void StoreFileSize(void);

    int m_importFd {-1};
};

#endif // IMPORTRECORDER_H
