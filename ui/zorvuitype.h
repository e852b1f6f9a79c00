#ifndef ZORVUITYPE_H
#define ZORVUITYPE_H

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QRegion>
#include <QString>
#include <QVector>

#include "uieffects.h"
#include "zorvrect.h"
#include "zorvuiexp.h"
#include "zorvuianimation.h"

class QDomElement;
class QKeyEvent;
class FontMap;
class ZorvFontProperties;
class ZorvGestureEvent;
class ZorvMediaEvent;
class ZorvPainter;

// The base of every themed widget and of every screen: a tree of children
// in draw order, an area in the parent's coordinates, drawing effects, the
// dirty region still to repaint, movement and alpha pulses stepped once per
// frame, minimum areas that let groups shrink around their content, and
// the "depends" wiring that shows a widget only while others have content.
class ZUI_PUBLIC ZorvUIType : public QObject
{
    Q_OBJECT

  public:
    ZorvUIType(QObject *parent, const QString &name);
    ~ZorvUIType() override;

    // Tree
    void AddChild(ZorvUIType *child);
    ZorvUIType *GetChild(const QString &name) const;
    ZorvUIType *GetChildAt(const QPoint &p, bool recursive = true,
                           bool focusable = true) const;
    QList<ZorvUIType *> *GetAllChildren(void) { return &m_childrenList; }
    void DeleteChild(const QString &name);
    void DeleteChild(ZorvUIType *child);
    void DeleteAllChildren(void);
    bool MoveChildToTop(ZorvUIType *child);
    bool MoveToTop(void);

    virtual void Reset(void);
    virtual void Pulse(void);

    // Geometry, in the parent's coordinates
    void SetPosition(int x, int y);
    virtual void SetPosition(const ZorvPoint &point);
    virtual ZorvPoint GetPosition(void) const;
    virtual void SetSize(const QSize &size);
    virtual void SetMinSize(const ZorvPoint &size);
    virtual QSize GetMinSize(void) const;
    virtual void SetArea(const ZorvRect &rect);
    virtual void AdjustMinArea(int delta_x, int delta_y, int delta_w, int delta_h);
    virtual void VanishSibling(void);
    virtual void SetMinAreaParent(ZorvRect actual_area, ZorvRect allowed_area,
                                  ZorvUIType *child);
    virtual void SetMinArea(const ZorvRect &rect);
    virtual ZorvRect GetArea(void) const;
    virtual ZorvRect GetFullArea(void) const;
    virtual void RecalculateArea(bool recurse = true);
    void ExpandArea(const ZorvRect &rect);
    bool ContainsPoint(const QPoint &point) const;
    static int NormX(int width);
    static int NormY(int height);

    // Redraw bookkeeping
    virtual QRegion GetDirtyArea(void) const { return m_dirtyRegion; }
    bool NeedsRedraw(void) const { return m_needsRedraw; }
    void ResetNeedsRedraw(void);
    void SetRedraw(void);
    void SetChildNeedsRedraw(ZorvUIType *child);

    // Drawing
    void Draw(ZorvPainter *p, int xoffset, int yoffset, int alphaMod = 255,
              QRect clipRect = QRect());
    void SetPainter(ZorvPainter *painter) { m_painter = painter; }
    virtual ZorvPainter *GetPainter(void);

    // Effects and pulses
    void SetAlpha(int newalpha);
    int GetAlpha(void) const { return m_effects.m_alpha; }
    int CalcAlpha(int alphamod) const;
    void SetCentre(UIEffects::Centre centre) { m_effects.m_centre = centre; }
    void SetZoom(float zoom);
    void SetHorizontalZoom(float zoom);
    void SetVerticalZoom(float zoom);
    void SetAngle(float angle);
    void AdjustAlpha(int mode, int alphachange, int minalpha = 0, int maxalpha = 255);
    void MoveTo(QPoint destXY, QPoint speedXY);
    void ActivateAnimations(ZorvUIAnimation::Trigger trigger);
    QList<ZorvUIAnimation *> *GetAnimations(void) { return &m_animations; }

    // Visibility, enablement, focus
    virtual void SetVisible(bool visible);
    bool IsVisible(bool recurse = false) const;
    void SetEnabled(bool enable);
    bool IsEnabled(void) const { return m_enabled; }
    void SetCanTakeFocus(bool set = true) { m_canHaveFocus = set; }
    bool CanTakeFocus(void) const { return m_canHaveFocus; }
    void SetFocusOrder(int order) { m_focusOrder = order; }
    bool HasFocus(void) const { return m_hasFocus; }
    void AddFocusableChildrenToList(QMultiMap<int, ZorvUIType *> &focusList);

    // Input hooks
    virtual bool keyPressEvent(QKeyEvent *event);
    virtual bool gestureEvent(ZorvGestureEvent *event);
    virtual void mediaEvent(ZorvMediaEvent *event);

    // Deferred content
    virtual void LoadNow(void);
    bool IsDeferredLoading(bool recurse = false) const;
    void SetDeferLoad(bool defer) { m_deferload = defer; }

    // Fonts, help, theme data
    ZorvFontProperties *GetFont(const QString &text) const;
    bool AddFont(const QString &text, ZorvFontProperties *fontProp);
    void SetHelpText(const QString &text) { m_helptext = text; }
    QString GetHelpText(void) const { return m_helptext; }
    void SetXMLLocation(const QString &filename, int where);
    QString GetXMLLocation(void) const { return m_xmlLocation; }

    // Dependencies
    void SetDependsMap(const QMap<QString, QString> &dependsMap);
    QMap<QString, QString> GetDependsMap(void) const { return m_dependsMap; }
    void SetReverseDependence(ZorvUIType *dependee, bool reverse);
    void SetDependIsDefault(bool isDefault) { m_isDependDefault = isDefault; }
    void ConnectDependants(bool recurse = false);

    // Theme definitions
    virtual bool ParseElement(const QString &filename, QDomElement &element,
                              bool showWarnings);
    virtual void CopyFrom(ZorvUIType *base);
    virtual void CreateCopy(ZorvUIType *parent);
    virtual void Finalize(void);

  public slots:
    void LoseFocus(void);
    bool TakeFocus(void);
    void Activate(void) {}
    void Hide(void);
    void Show(void);
    void Refresh(void);
    void UpdateDependState(bool isDefault);
    void UpdateDependState(ZorvUIType *dependee, bool isDefault);

  signals:
    void RequestUpdate(void);
    void RequestUpdate(const QRect &area);
    void RequestRegionUpdate(const QRect &area);
    void TakingFocus(void);
    void LosingFocus(void);
    void Showing(void);
    void Hiding(void);
    void Enabling(void);
    void Disabling(void);
    void FinishedMoving(void);
    void FinishedFading(void);
    void DependChanged(bool isDefault);

  protected:
    void customEvent(QEvent *event) override;

    virtual void DrawSelf(ZorvPainter *p, int xoffset, int yoffset,
                          int alphaMod, QRect clipRect);
    void HandleMovementPulse(void);
    void HandleAlphaPulse(void);
    ZorvRect ParentArea(void) const;
    void FitMinArea(ZorvRect &rect) const;

    QList<ZorvUIType *> m_childrenList;
    QMap<QString, QString> m_dependsMap;
    QList<QPair<ZorvUIType *, bool>> m_dependsValue;
    QList<int> m_dependOperator;

    bool m_visible {true};
    bool m_hasFocus {false};
    bool m_canHaveFocus {false};
    bool m_enabled {true};
    bool m_enableInitiator {false};
    bool m_initiator {false};
    bool m_vanish {false};
    bool m_vanished {false};
    bool m_isDependDefault {false};
    QMap<ZorvUIType *, bool> m_reverseDepend;

    int m_focusOrder {0};

    ZorvRect m_area {0, 0, 0, 0};
    ZorvRect m_minArea {0, 0, 0, 0};
    ZorvPoint m_minSize;

    QRegion m_dirtyRegion;
    bool m_needsRedraw {false};

    UIEffects m_effects;

    int m_alphaChangeMode {0};
    int m_alphaChange {0};
    int m_alphaMin {0};
    int m_alphaMax {255};

    bool m_moving {false};
    QPoint m_xyDestination;
    QPoint m_xySpeed;

    FontMap *m_fonts {nullptr};

    ZorvUIType *m_parent {nullptr};
    ZorvPainter *m_painter {nullptr};

    QList<ZorvUIAnimation *> m_animations;
    QString m_helptext;

    QString m_xmlLocation;

    bool m_deferload {false};

    QColor m_borderColor;
};

#endif // ZORVUITYPE_H
