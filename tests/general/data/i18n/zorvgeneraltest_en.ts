<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QObject</name>
    <message numerus="yes">
        <source>%n minute(s)</source>
        <translation><numerusform>%n minute</numerusform><numerusform>%n minutes</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation><numerusform>%n hour</numerusform><numerusform>%n hours</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>%n star(s)</source>
        <translation><numerusform>%n star</numerusform><numerusform>%n stars</numerusform></translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>LiveTV</source>
        <translation>Live recordings</translation>
    </message>
    <message>
        <source>Recording</source>
        <comment>Recorded file, object not action</comment>
        <translation>Recorded file</translation>
    </message>
    <message>
        <source>Re-Record</source>
        <translation>Record again</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>Rerun</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <comment>GigaBytes</comment>
        <translation>%1 GiB</translation>
    </message>
</context>
</TS>
