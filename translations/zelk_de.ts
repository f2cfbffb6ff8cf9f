<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>ArtDialog</name>
    <message>
        <source>Unable to load image: %1 - %2</source>
        <translation>Bild kann nicht geladen werden: %1 – %2</translation>
    </message>
    <message>
        <source>Okay</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ArtExport</name>
    <message>
        <source>Unable to write to folder: %1 - it is not a folder</source>
        <translation>In den Ordner %1 kann nicht geschrieben werden – er ist kein Ordner</translation>
    </message>
    <message>
        <source>Unable to write to file: %1 - it leads outside %2</source>
        <translation>In die Datei %1 kann nicht geschrieben werden – sie führt aus %2 hinaus</translation>
    </message>
    <message>
        <source>Unable to write to file: %1 - it is not a regular file</source>
        <translation>In die Datei %1 kann nicht geschrieben werden – sie ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>Unable to open file for writing: %1 -&gt; it is not a regular file in %2</source>
        <translation>Die Datei %1 kann nicht zum Schreiben geöffnet werden – sie ist keine gewöhnliche Datei in %2</translation>
    </message>
    <message>
        <source>Unable to write to file: %1 - </source>
        <translation>In die Datei %1 kann nicht geschrieben werden – </translation>
    </message>
    <message>
        <source>Unable to open file for writing: %1 -&gt; </source>
        <translation>Die Datei %1 kann nicht zum Schreiben geöffnet werden – </translation>
    </message>
</context>
<context>
    <name>BandPhotoDialog</name>
    <message>
        <source>Banner Settings</source>
        <translation>Banner-Einstellungen</translation>
    </message>
    <message>
        <source>Load PNG image</source>
        <translation>PNG-Bild laden</translation>
    </message>
    <message>
        <source>Text Colour</source>
        <translation>Textfarbe</translation>
    </message>
    <message>
        <source>Shadow Colour</source>
        <translation>Schattenfarbe</translation>
    </message>
    <message>
        <source>Main Image</source>
        <translation>Hauptbild</translation>
    </message>
    <message>
        <source>Tiling Image</source>
        <translation>Kachelbild</translation>
    </message>
</context>
<context>
    <name>BandPhotoPreview</name>
    <message>
        <source>Mix name</source>
        <translation>Name des Mixes</translation>
    </message>
    <message>
        <source>Mix creator name</source>
        <translation>Name des Mix-Erstellers</translation>
    </message>
</context>
<context>
    <name>Grid</name>
    <message>
        <source>1 part</source>
        <translation>1 Part</translation>
    </message>
    <message>
        <source>%1 parts</source>
        <translation>%1 Parts</translation>
    </message>
    <message>
        <source>Group &quot;%1&quot; needs at least %2 on, so %3 was switched on.</source>
        <translation>Gruppe „%1“ braucht mindestens %2 eingeschaltet, daher wurde %3 eingeschaltet.</translation>
    </message>
    <message>
        <source>Group &quot;%1&quot; allows at most %2 on, so %3 was switched off.</source>
        <translation>Gruppe „%1“ erlaubt höchstens %2 eingeschaltet, daher wurde %3 ausgeschaltet.</translation>
    </message>
    <message>
        <source>Group &quot;%1&quot; allows at most %2 on, but no other part of it was on to switch off.</source>
        <translation>Gruppe „%1“ erlaubt höchstens %2 eingeschaltet, aber kein anderer ihrer Parts war zum Ausschalten eingeschaltet.</translation>
    </message>
    <message>
        <source>Group &quot;%1&quot; needs at least %2 on, but no other part of it was off to switch on.</source>
        <translation>Gruppe „%1“ braucht mindestens %2 eingeschaltet, aber kein anderer ihrer Parts war zum Einschalten ausgeschaltet.</translation>
    </message>
</context>
<context>
    <name>GridAccessible</name>
    <message>
        <source>no part</source>
        <translation>kein Part</translation>
    </message>
    <message>
        <source>%1 on</source>
        <translation>%1 ein</translation>
    </message>
    <message>
        <source>%1 off</source>
        <translation>%1 aus</translation>
    </message>
    <message>
        <source>%1 not in this mix</source>
        <translation>%1 nicht in diesem Mix</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>Parts</source>
        <translation>Parts</translation>
    </message>
    <message>
        <source>Volume line</source>
        <translation>Lautstärkelinie</translation>
    </message>
    <message>
        <source>Tracks</source>
        <translation>Spuren</translation>
    </message>
    <message>
        <source>Sections</source>
        <translation>Abschnitte</translation>
    </message>
</context>
<context>
    <name>GridImageDialog</name>
    <message>
        <source>Grid Background</source>
        <translation>Hintergrund des Rasters</translation>
    </message>
    <message>
        <source>Is the background dark?</source>
        <translation>Ist der Hintergrund dunkel?</translation>
    </message>
</context>
<context>
    <name>GridLocatorDisplay</name>
    <message>
        <source>Click and drag to re-arrange song sections.</source>
        <translation>Klicken und ziehen, um die Abschnitte des Songs umzustellen.</translation>
    </message>
    <message>
        <source>Right-click to add or remove new sections.</source>
        <translation>Rechtsklick, um Abschnitte hinzuzufügen oder zu entfernen.</translation>
    </message>
    <message>
        <source>Menu of section %1</source>
        <translation>Menü des Abschnitts %1</translation>
    </message>
</context>
<context>
    <name>GridTrackHeading</name>
    <message>
        <source>Tracks</source>
        <translation>Spuren</translation>
    </message>
</context>
<context>
    <name>GuiStartup</name>
    <message>
        <source>Load Error</source>
        <translation>Fehler beim Laden</translation>
    </message>
</context>
<context>
    <name>HelpBrowser</name>
    <message>
        <source>Zelk help</source>
        <translation>Zelk-Hilfe</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;body&gt;
&lt;h1 align=&quot;center&quot;&gt;Zelk help&lt;/h1&gt;

&lt;h2&gt;What is Zelk?&lt;/h2&gt;
&lt;p&gt;Zelk lets you make your own versions of songs, with no special skills needed. Switch the
parts of a song on and off, change their volume and rearrange its sections until it sounds the
way you like.&lt;/p&gt;
&lt;p&gt;Your mix is saved as a tiny file of about 4 kB, so you can swap it with friends or send it in
to the band. Where the song allows it, you can also export your mix as an audio file.
Further parts for some songs will be on sale online later, and you can turn a mix into a ring
tone for your phone with the phone button.&lt;/p&gt;

&lt;h2&gt;How does Zelk work?&lt;/h2&gt;
&lt;p&gt;The song is laid out as a grid: the sections of the song (intro, verse, chorus...) run
across, and its parts (vocals, drums, guitars...) run down. Each block is one part in one
section.&lt;/p&gt;
&lt;p&gt;Click a block to switch that part off for that section; click it again to switch it back on.
Blocks that are off are greyed out, blocks that are on are shown in full colour. A gap means the
part does not play in that section at all. The locator line moves across the grid to show the
place being played.&lt;/p&gt;

&lt;h2&gt;What&apos;s new in version 2&lt;/h2&gt;
&lt;h3&gt;1. Volume automation&lt;/h3&gt;
&lt;p&gt;Click the plus icon beside a part to open its volume line under the track. Click the line to
add a dot, then drag the dot up or down to change the volume from that point on.&lt;/p&gt;
&lt;p align=&quot;center&quot;&gt;&lt;img src=&quot;:/gui_images/help_browser/basic_vol.xpm&quot; width=&quot;454&quot; height=&quot;209&quot;&gt;&lt;/p&gt;
&lt;p&gt;Several dots make fades and changes of level. To delete a dot, select it and press Delete or
Backspace, or right-click it.&lt;/p&gt;
&lt;p align=&quot;center&quot;&gt;&lt;img src=&quot;:/gui_images/help_browser/amp_and_fade.xpm&quot; width=&quot;420&quot; height=&quot;197&quot;&gt;&lt;/p&gt;
&lt;h3&gt;2. Ring tones&lt;/h3&gt;
&lt;p&gt;Turn your mix into a ring tone and send it to your phone with the phone button.&lt;/p&gt;
&lt;h3&gt;3. A separate save button&lt;/h3&gt;
&lt;p&gt;Saving a mix now has a button of its own, so it is never mixed up with exporting.&lt;/p&gt;
&lt;h4&gt;Song Restrictions&lt;/h4&gt;
&lt;p&gt;The band may limit how many parts can be switched on or off together, and how far the volume
of a part can be moved.&lt;/p&gt;

&lt;h2&gt;Navigating a song&lt;/h2&gt;
&lt;p&gt;Hold down &lt;img src=&quot;:/gui_images/transport/rewind_active.xpm&quot; width=&quot;34&quot; height=&quot;34&quot;&gt; to wind
back and &lt;img src=&quot;:/gui_images/transport/fast_forward_active.xpm&quot; width=&quot;34&quot; height=&quot;34&quot;&gt; to
wind forward through the song.&lt;/p&gt;
&lt;p&gt;Click the name of a section, such as
&lt;img src=&quot;:/gui_images/help_browser/chorus.xpm&quot; width=&quot;68&quot; height=&quot;24&quot;&gt;, to jump to it, or drag
the knob of the locator bar &lt;img src=&quot;:/gui_images/help_browser/bar.xpm&quot; width=&quot;67&quot; height=&quot;23&quot;&gt;
to any place in the song.&lt;/p&gt;

&lt;h2&gt;Keys&lt;/h2&gt;
&lt;!--keys--&gt;
&lt;p&gt;Without a mouse: Tab moves between the grid, the buttons and the sliders. In the grid the
arrow keys move a frame from block to block, Enter switches the part under it on or off, and E
opens or closes the track&apos;s volume line. On a volume line Left and Right pick a dot, Shift with
an arrow key moves it, Insert adds a dot and Delete removes it. Enter presses a button that has
the focus; the arrow keys, Page Up, Page Down, Home and End move a slider that has it.&lt;/p&gt;

&lt;h2&gt;If playback glitches&lt;/h2&gt;
&lt;p&gt;Close other programs that use the processor or the sound card heavily. Keep the song file on
a local disk rather than on a network share or a slow removable drive. If the sound still
breaks up, choose another output device or a larger buffer in your system&apos;s sound settings.&lt;/p&gt;

&lt;h2&gt;Finished your mix?&lt;/h2&gt;
&lt;h3&gt;1. Save&lt;/h3&gt;
&lt;p&gt;Click &lt;img src=&quot;:/gui_images/buttons/save_active.xpm&quot; width=&quot;34&quot; height=&quot;25&quot;&gt; to save your
mix. This makes a small file, not audio: open it with Zelk to hear your mix again, or send it
to friends who have the song.&lt;/p&gt;
&lt;h3&gt;2. Export&lt;/h3&gt;
&lt;p&gt;Click &lt;img src=&quot;:/gui_images/buttons/export_active.xpm&quot; width=&quot;34&quot; height=&quot;25&quot;&gt; to export
your mix as an audio file that any player can play.&lt;/p&gt;
&lt;p&gt;&lt;i&gt;The export button may be missing: some bands ask for their songs not to be exported.&lt;/i&gt;&lt;/p&gt;
&lt;/body&gt;&lt;/html&gt;
</source>
        <translation>&lt;html&gt;&lt;body&gt;
&lt;h1 align=&quot;center&quot;&gt;Zelk-Hilfe&lt;/h1&gt;

&lt;h2&gt;Was ist Zelk?&lt;/h2&gt;
&lt;p&gt;Mit Zelk machen Sie Ihre eigenen Fassungen von Songs, ganz ohne Vorkenntnisse. Schalten Sie
die Parts eines Songs ein und aus, ändern Sie ihre Lautstärke und stellen Sie seine Abschnitte
um, bis er so klingt, wie er Ihnen gefällt.&lt;/p&gt;
&lt;p&gt;Ihr Mix wird als winzige Datei von etwa 4 kB gespeichert: Sie können ihn mit Freunden
tauschen oder an die Band schicken. Wo der Song es erlaubt, können Sie Ihren Mix auch als
Audiodatei exportieren. Weitere Parts für manche Songs gibt es später online zu kaufen, und mit
der Telefon-Schaltfläche machen Sie aus einem Mix einen Klingelton für Ihr Telefon.&lt;/p&gt;

&lt;h2&gt;Wie funktioniert Zelk?&lt;/h2&gt;
&lt;p&gt;Der Song ist als Raster angelegt: Die Abschnitte des Songs (Intro, Strophe, Refrain …)
verlaufen waagerecht, seine Parts (Gesang, Schlagzeug, Gitarren …) senkrecht. Jeder Block ist
ein Part in einem Abschnitt.&lt;/p&gt;
&lt;p&gt;Klicken Sie auf einen Block, um diesen Part in diesem Abschnitt auszuschalten; ein weiterer
Klick schaltet ihn wieder ein. Ausgeschaltete Blöcke sind grau, eingeschaltete in voller Farbe.
Eine Lücke bedeutet, dass der Part in diesem Abschnitt gar nicht spielt. Die Positionslinie
wandert über das Raster und zeigt die Stelle, die gerade spielt.&lt;/p&gt;

&lt;h2&gt;Neu in Version 2&lt;/h2&gt;
&lt;h3&gt;1. Lautstärkeverlauf&lt;/h3&gt;
&lt;p&gt;Klicken Sie auf das Plus-Symbol neben einem Part, um seine Lautstärkelinie unter der Spur zu
öffnen. Ein Klick auf die Linie setzt einen Punkt; ziehen Sie den Punkt nach oben oder unten, um
die Lautstärke ab dieser Stelle zu ändern.&lt;/p&gt;
&lt;p align=&quot;center&quot;&gt;&lt;img src=&quot;:/gui_images/help_browser/basic_vol.xpm&quot; width=&quot;454&quot; height=&quot;209&quot;&gt;&lt;/p&gt;
&lt;p&gt;Mehrere Punkte ergeben Blenden und Pegelwechsel. Um einen Punkt zu löschen, wählen Sie ihn
aus und drücken Entf oder die Rücktaste, oder klicken Sie ihn mit der rechten Maustaste an.&lt;/p&gt;
&lt;p align=&quot;center&quot;&gt;&lt;img src=&quot;:/gui_images/help_browser/amp_and_fade.xpm&quot; width=&quot;420&quot; height=&quot;197&quot;&gt;&lt;/p&gt;
&lt;h3&gt;2. Klingeltöne&lt;/h3&gt;
&lt;p&gt;Machen Sie aus Ihrem Mix einen Klingelton und schicken Sie ihn mit der Telefon-Schaltfläche
an Ihr Telefon.&lt;/p&gt;
&lt;h3&gt;3. Eine eigene Schaltfläche zum Speichern&lt;/h3&gt;
&lt;p&gt;Das Speichern eines Mixes hat jetzt eine eigene Schaltfläche und wird so nie mit dem
Exportieren verwechselt.&lt;/p&gt;
&lt;h4&gt;Einschränkungen des Songs&lt;/h4&gt;
&lt;p&gt;Die Band kann festlegen, wie viele Parts zusammen ein- oder ausgeschaltet sein dürfen und
wie weit sich die Lautstärke eines Parts verändern lässt.&lt;/p&gt;

&lt;h2&gt;Im Song bewegen&lt;/h2&gt;
&lt;p&gt;Halten Sie &lt;img src=&quot;:/gui_images/transport/rewind_active.xpm&quot; width=&quot;34&quot; height=&quot;34&quot;&gt;
gedrückt, um zurückzuspulen, und &lt;img src=&quot;:/gui_images/transport/fast_forward_active.xpm&quot; width=&quot;34&quot; height=&quot;34&quot;&gt;,
um im Song vorzuspulen.&lt;/p&gt;
&lt;p&gt;Klicken Sie auf den Namen eines Abschnitts, etwa
&lt;img src=&quot;:/gui_images/help_browser/chorus.xpm&quot; width=&quot;68&quot; height=&quot;24&quot;&gt;, um dorthin zu springen,
oder ziehen Sie den Regler der Positionsleiste &lt;img src=&quot;:/gui_images/help_browser/bar.xpm&quot; width=&quot;67&quot; height=&quot;23&quot;&gt;
an eine beliebige Stelle im Song.&lt;/p&gt;

&lt;h2&gt;Tasten&lt;/h2&gt;
&lt;!--keys--&gt;
&lt;p&gt;Ohne Maus: Die Tabulatortaste wechselt zwischen dem Raster, den Schaltflächen und den
Schiebereglern. Im Raster bewegen die Pfeiltasten einen Rahmen von Block zu Block, die
Eingabetaste schaltet den Part darunter ein oder aus, und E öffnet oder schließt die
Lautstärkelinie der Spur. Auf einer Lautstärkelinie wählen Links und Rechts einen Punkt,
Umschalt mit einer Pfeiltaste verschiebt ihn, Einfg fügt einen Punkt hinzu und Entf entfernt
ihn. Die Eingabetaste drückt die Schaltfläche, die den Fokus hat; die Pfeiltasten, Bild auf,
Bild ab, Pos1 und Ende bewegen den Schieberegler, der ihn hat.&lt;/p&gt;

&lt;h2&gt;Wenn die Wiedergabe stockt&lt;/h2&gt;
&lt;p&gt;Schließen Sie andere Programme, die den Prozessor oder die Soundkarte stark beanspruchen.
Legen Sie die Song-Datei auf eine lokale Festplatte statt auf eine Netzwerkfreigabe oder ein
langsames Wechsellaufwerk. Wenn der Ton weiterhin aussetzt, wählen Sie in den
Klangeinstellungen Ihres Systems ein anderes Ausgabegerät oder einen größeren Puffer.&lt;/p&gt;

&lt;h2&gt;Ist Ihr Mix fertig?&lt;/h2&gt;
&lt;h3&gt;1. Speichern&lt;/h3&gt;
&lt;p&gt;Klicken Sie auf &lt;img src=&quot;:/gui_images/buttons/save_active.xpm&quot; width=&quot;34&quot; height=&quot;25&quot;&gt;, um
Ihren Mix zu speichern. Dabei entsteht eine kleine Datei, keine Audiodatei: Öffnen Sie sie mit
Zelk, um Ihren Mix wieder zu hören, oder schicken Sie sie Freunden, die den Song haben.&lt;/p&gt;
&lt;h3&gt;2. Exportieren&lt;/h3&gt;
&lt;p&gt;Klicken Sie auf &lt;img src=&quot;:/gui_images/buttons/export_active.xpm&quot; width=&quot;34&quot; height=&quot;25&quot;&gt;, um
Ihren Mix als Audiodatei zu exportieren, die jeder Player abspielen kann.&lt;/p&gt;
&lt;p&gt;&lt;i&gt;Die Export-Schaltfläche kann fehlen: Manche Bands möchten nicht, dass ihre Songs
exportiert werden.&lt;/i&gt;&lt;/p&gt;
&lt;/body&gt;&lt;/html&gt;
</translation>
    </message>
</context>
<context>
    <name>MeterFrame</name>
    <message>
        <source>Playback volume</source>
        <translation>Wiedergabelautstärke</translation>
    </message>
    <message>
        <source>Left level</source>
        <translation>Pegel links</translation>
    </message>
    <message>
        <source>Right level</source>
        <translation>Pegel rechts</translation>
    </message>
</context>
<context>
    <name>MixHistory</name>
    <message>
        <source>Switch Part</source>
        <translation>Part schalten</translation>
    </message>
    <message>
        <source>Change Volume Line</source>
        <translation>Lautstärkelinie ändern</translation>
    </message>
    <message>
        <source>Insert Section</source>
        <translation>Abschnitt einfügen</translation>
    </message>
    <message>
        <source>Delete Sections</source>
        <translation>Abschnitte löschen</translation>
    </message>
    <message>
        <source>Cut Sections</source>
        <translation>Abschnitte ausschneiden</translation>
    </message>
    <message>
        <source>Paste Sections</source>
        <translation>Abschnitte einfügen</translation>
    </message>
    <message>
        <source>Move Sections</source>
        <translation>Abschnitte verschieben</translation>
    </message>
    <message>
        <source>Reset Mix</source>
        <translation>Mix zurücksetzen</translation>
    </message>
</context>
<context>
    <name>PageLink</name>
    <message>
        <source>is empty</source>
        <translation>ist leer</translation>
    </message>
    <message>
        <source>is not an http or https address</source>
        <translation>ist keine http- oder https-Adresse</translation>
    </message>
    <message>
        <source>is an absolute path; only files beside the song are opened</source>
        <translation>ist ein absoluter Pfad; geöffnet werden nur Dateien neben dem Song</translation>
    </message>
    <message>
        <source>leads out of the song&apos;s folder</source>
        <translation>führt aus dem Ordner des Songs hinaus</translation>
    </message>
    <message>
        <source>is not a page, text, PDF or picture file</source>
        <translation>ist keine Seite, kein Text, keine PDF- und keine Bilddatei</translation>
    </message>
    <message>
        <source>cannot be looked up: the song&apos;s folder %1 is not there</source>
        <translation>kann nicht nachgeschlagen werden: Der Ordner %1 des Songs ist nicht vorhanden</translation>
    </message>
    <message>
        <source>is not there in %1</source>
        <translation>ist in %1 nicht vorhanden</translation>
    </message>
    <message>
        <source>leads out of the song&apos;s folder %1</source>
        <translation>führt aus dem Ordner %1 des Songs hinaus</translation>
    </message>
</context>
<context>
    <name>PictureDialog</name>
    <message>
        <source>Load PNG image</source>
        <translation>PNG-Bild laden</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>SlowDialog</name>
    <message>
        <source>Do not show this message again</source>
        <translation>Diese Meldung nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>System performance problem</source>
        <translation>Leistungsproblem des Systems</translation>
    </message>
    <message>
        <source>Your system may not be fast enough to keep up with playback.
If you hear glitches during playback, ensure no other programs
are running.</source>
        <translation>Ihr System ist für die Wiedergabe womöglich nicht schnell genug.
Wenn Sie bei der Wiedergabe Aussetzer hören, sorgen Sie dafür,
dass keine anderen Programme laufen.</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
</context>
<context>
    <name>SongLoader</name>
    <message>
        <source>You appear to have moved the original ZELK song file
that this mix was made with.  If it was on a CD, please
insert it and try again

</source>
        <translation>Anscheinend haben Sie die ursprüngliche ZELK-Song-Datei verschoben,
mit der dieser Mix gemacht wurde. Wenn sie auf einer CD war, legen Sie
die CD bitte ein und versuchen Sie es noch einmal.

</translation>
    </message>
    <message>
        <source>Find File</source>
        <translation>Datei suchen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>You appear to have moved or deleted a mix file that you
used in a previous session.

</source>
        <translation>Anscheinend haben Sie eine Mix-Datei verschoben oder gelöscht, die Sie
in einer früheren Sitzung verwendet haben.

</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
</context>
<context>
    <name>TrackColoursDialog</name>
    <message>
        <source>Track Colours</source>
        <translation>Spurfarben</translation>
    </message>
    <message>
        <source>H</source>
        <translation>H</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
</context>
<context>
    <name>TrackLabelDialog</name>
    <message>
        <source>Track Label</source>
        <translation>Spurbeschriftung</translation>
    </message>
</context>
<context>
    <name>TrackList</name>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
</context>
<context>
    <name>TracklistImageDialog</name>
    <message>
        <source>Track List Background</source>
        <translation>Hintergrund der Spurliste</translation>
    </message>
</context>
<context>
    <name>ZelkDoc</name>
    <message>
        <source>Exporting audio</source>
        <translation>Audio wird exportiert</translation>
    </message>
</context>
<context>
    <name>ZelkDocDialogs</name>
    <message>
        <source>Loading Song</source>
        <translation>Song wird geladen</translation>
    </message>
</context>
<context>
    <name>ZelkWindow</name>
    <message>
        <source>Open a web page for the song</source>
        <translation>Eine Webseite zum Song öffnen</translation>
    </message>
</context>
<context>
    <name>widgets::Display</name>
    <message>
        <source>Position counter</source>
        <translation>Positionsanzeige</translation>
    </message>
</context>
</TS>
