// The map-carrying and browse events.
#include <gtest/gtest.h>

#include <memory>

#include "events/zorvevent.h"

TEST(ZorvEvent, InfoMapEventAndItsCloneKeepTheirOwnMaps)
{
    const QMap<QString, QString> map {{"a", "1"}, {"b", "2"}};
    ZorvInfoMapEvent event("UPNP_EVENT", map);
    std::unique_ptr<ZorvInfoMapEvent> copy(event.clone());

    for (const ZorvInfoMapEvent *e : {&event, copy.get()})
    {
        EXPECT_EQ(e->type(), ZorvEvent::ZorvEventMessage);
        EXPECT_EQ(e->Message(), "UPNP_EVENT");
        EXPECT_EQ(e->ExtraDataList(), QStringList("empty"));
        EXPECT_EQ(*e->GetInfoMap(), map);
    }

    copy->GetInfoMap()->insert("a", "changed");
    EXPECT_EQ(event.GetInfoMap()->value("a"), "1");
    // A dispatch clones through the base class: the map must survive that.
    std::unique_ptr<ZorvEvent> viaBase(static_cast<ZorvEvent &>(event).clone());
    auto *asMap = dynamic_cast<ZorvInfoMapEvent *>(viaBase.get());
    ASSERT_NE(asMap, nullptr);
    EXPECT_EQ(*asMap->GetInfoMap(), map);
}

TEST(ZorvEvent, UpdateBrowseInfoEventCarriesItsMap)
{
    UpdateBrowseInfoEvent event({{"channum", "5"}});
    EXPECT_EQ(event.type(), ZorvEvent::kUpdateBrowseInfoEventType);
    EXPECT_EQ(event.im.value("channum"), "5");
    EXPECT_EQ(ZorvEvent("x").ExtraData(3), QString());
}
