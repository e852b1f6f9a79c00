<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Only the texts the rule tests look for; every translation differs
     from its source so that an untranslated text shows. -->
<TS version="2.1" language="de_DE">
<context>
    <name>RecordingRule</name>
    <message>
        <source>Default (Template)</source>
        <translation>Standard (Vorlage)</translation>
    </message>
    <message>
        <source>Default</source>
        <comment>category</comment>
        <translation>Standardkategorie</translation>
    </message>
    <message>
        <source>Default</source>
        <comment>Default template</comment>
        <translation>Standardvorlage</translation>
    </message>
    <message>
        <source>(%1 or later) %3</source>
        <comment>e.g. (Sunday or later) program subtitle</comment>
        <translation>(%1 oder später) %3</translation>
    </message>
</context>
<context>
    <name>(Common)</name>
    <message numerus="yes">
        <source>%n minute(s)</source>
        <translation>
            <numerusform>%n Minute</numerusform>
            <numerusform>%n Minuten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n Stunde</numerusform>
            <numerusform>%n Stunden</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>Hours and minutes</comment>
        <translation>%1 und %2</translation>
    </message>
</context>
</TS>
