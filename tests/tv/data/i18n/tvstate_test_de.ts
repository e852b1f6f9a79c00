<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The state and adjustment names; every translation differs from its
     source so that an untranslated text shows. The state names are here
     too, to show that they stay untranslated. -->
<TS version="2.1" language="de_DE">
<context>
    <name>QObject</name>
    <message>
        <source>(CH)</source>
        <translation>(KA)</translation>
    </message>
    <message>
        <source>(REC)</source>
        <translation>(AUF)</translation>
    </message>
    <message>
        <source>Adjust Playback</source>
        <translation>Wiedergabe einstellen</translation>
    </message>
    <message>
        <source>Adjust Recorder</source>
        <translation>Aufnahmegerät einstellen</translation>
    </message>
    <message>
        <source>Auto-Skip OFF</source>
        <translation>Auto-Sprung AUS</translation>
    </message>
    <message>
        <source>Auto-Skip ON</source>
        <translation>Auto-Sprung AN</translation>
    </message>
    <message>
        <source>Auto-Skip Notify</source>
        <translation>Auto-Sprung Hinweis</translation>
    </message>
    <message>
        <source>Error querying recorder state</source>
        <translation>Fehler beim Abfragen des Aufnahmestatus</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keiner</translation>
    </message>
    <message>
        <source>ChangingState</source>
        <translation>Zustandswechsel</translation>
    </message>
</context>
</TS>
