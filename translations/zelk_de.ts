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
    <name>ArtEditor</name>
    <message>
        <source>Unable to apply the change</source>
        <translation>Die Änderung kann nicht übernommen werden</translation>
    </message>
    <message>
        <source>Image error</source>
        <translation>Bildfehler</translation>
    </message>
    <message>
        <source>Unable to load image: %1 - %2</source>
        <translation>Bild kann nicht geladen werden: %1 - %2</translation>
    </message>
    <message>
        <source>Select a directory for the exported files</source>
        <translation>Ordner für die exportierten Dateien wählen</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>%1 of the files to export exist already in %2.

Replace them?</source>
        <translation>%1 der zu exportierenden Dateien gibt es in %2 schon.

Ersetzen?</translation>
    </message>
    <message>
        <source>%1 image(s) were not exported: their names cannot name a file.</source>
        <translation>%1 Bild(er) nicht exportiert: Ihre Namen taugen nicht als Dateinamen.</translation>
    </message>
    <message>
        <source>Save error</source>
        <translation>Fehler beim Speichern</translation>
    </message>
</context>
<context>
    <name>ArtExport</name>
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
    <name>AudioOutput</name>
    <message>
        <source>Port Audio error: null stream</source>
        <translation>Port-Audio-Fehler: kein Stream</translation>
    </message>
    <message>
        <source>Unable to start audio stream: %1</source>
        <translation>Der Audio-Stream kann nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>Unable to stop audio stream: %1</source>
        <translation>Der Audio-Stream kann nicht angehalten werden: %1</translation>
    </message>
</context>
<context>
    <name>AudioWriter</name>
    <message>
        <source>Unable to write to standard output: the program reading it closed the pipe</source>
        <translation>In die Standardausgabe kann nicht geschrieben werden: Das lesende Programm hat die Pipe geschlossen</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>Standardausgabe</translation>
    </message>
    <message>
        <source>Unable to open file for writing: %1 - </source>
        <translation>Die Datei %1 kann nicht zum Schreiben geöffnet werden – </translation>
    </message>
    <message>
        <source>Unable to write %1 to %2: %3</source>
        <translation>%1 kann nicht nach %2 geschrieben werden: %3</translation>
    </message>
    <message>
        <source>Unable to write to standard output: %1</source>
        <translation>In die Standardausgabe kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>Unknown export format &quot;%1&quot;; known: wav, wav24, flac, flac24, ogg, opus, mp3</source>
        <translation>Unbekanntes Exportformat „%1“; bekannt sind: wav, wav24, flac, flac24, ogg, opus, mp3</translation>
    </message>
    <message>
        <source>A quality applies to lossy formats only, not to %1</source>
        <translation>Eine Qualität gilt nur für verlustbehaftete Formate, nicht für %1</translation>
    </message>
    <message>
        <source>Bit rate %1 not available for MP3: 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320 (kbit/s)</source>
        <translation>Bitrate %1 ist für MP3 nicht verfügbar: 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 oder 320 (kbit/s)</translation>
    </message>
    <message>
        <source>Quality %1 out of range for %2: 0 to 10</source>
        <translation>Qualität %1 liegt für %2 außerhalb des Bereichs: 0 bis 10</translation>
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
    <name>BinaryStream</name>
    <message>
        <source>Fixed string is too long: %1</source>
        <translation>Zeichenkette fester Länge ist zu lang: %1</translation>
    </message>
</context>
<context>
    <name>EmbeddedSong</name>
    <message>
        <source>Unable to find embedded data</source>
        <translation>Keine eingebetteten Daten gefunden</translation>
    </message>
    <message>
        <source>Unable to read from %1: %2</source>
        <translation>Aus %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>unexpected end of file</source>
        <translation>unerwartetes Dateiende</translation>
    </message>
    <message>
        <source>Unable to write to %1: %2</source>
        <translation>In %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>File not found: %1</source>
        <translation>Datei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>Unable to open file for reading: %1 - %2</source>
        <translation>Die Datei %1 kann nicht zum Lesen geöffnet werden – %2</translation>
    </message>
    <message>
        <source>Unable to load embedded data</source>
        <translation>Die eingebetteten Daten können nicht geladen werden</translation>
    </message>
    <message>
        <source>Unable to determine size of embedded data</source>
        <translation>Die Größe der eingebetteten Daten kann nicht ermittelt werden</translation>
    </message>
    <message>
        <source>Unable to seek in %1: %2</source>
        <translation>In %1 kann nicht positioniert werden: %2</translation>
    </message>
    <message>
        <source>Song file is empty: %1</source>
        <translation>Die Songdatei ist leer: %1</translation>
    </message>
    <message>
        <source>Unable to open file for writing: %1 - %2</source>
        <translation>Die Datei %1 kann nicht zum Schreiben geöffnet werden – %2</translation>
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

&lt;h2&gt;Practising with a song&lt;/h2&gt;
&lt;p&gt;None of this changes the song or your mix: it is only how you listen, and it is not saved.&lt;/p&gt;
&lt;p&gt;&lt;b&gt;Loop:&lt;/b&gt; select one section or a run of sections and press L (or the loop command) to
play them over and over, with no gap where the loop starts again. Press L again to end the
loop. The looped sections are marked on the section bar and in the grid. Moving to a place
outside the loop (with the locator bar, a click on another section or winding) ends it.&lt;/p&gt;
&lt;p&gt;&lt;b&gt;Mute and solo:&lt;/b&gt; click M beside a track&apos;s name to silence it, S to hear only the
soloed tracks; the keys M and S do the same for the track of the grid&apos;s frame. Tracks you do
not hear are faded in the grid. Export can leave them out too, for a backing track to play
along with.&lt;/p&gt;
&lt;p&gt;&lt;b&gt;Compare two mixes:&lt;/b&gt; choose another mix to compare with (Shift+B), then press B to flip between your mix and the other one while the song plays; playback
carries on from the same place, the two crossfaded over a few milliseconds, and a loop goes on
looping. The window shows which of the two you hear.&lt;/p&gt;

&lt;h2&gt;Slower, faster, another key&lt;/h2&gt;
&lt;p&gt;The tempo and pitch panel beside the counter slows the song down to half its tempo or speeds
it up by half without changing its key ([ and ], or the panel&apos;s keys), and moves it up to an
octave up or down without changing its tempo (Shift+[ and Shift+]). The round key, or
Ctrl+0, plays the song as it is again. The counter and the position line keep showing the
song&apos;s own time. Neither changes your mix: nothing is saved, nothing is undone.&lt;/p&gt;

&lt;h2&gt;A song from your own stems&lt;/h2&gt;
&lt;p&gt;Have the stems of a song, one audio file for each instrument? Choose &quot;New Song from Stems…&quot;
on the Open button&apos;s menu (right-click the button) and pick their folder, or drop the folder,
several audio files or a stem file onto the window. Zelk finds the tempo, the bars and the
sections and shows the song&apos;s waveform under them. Drag a boundary onto another bar (hold Shift
for a beat), or use the keys: Left and Right move the cursor, Ctrl+Left and Ctrl+Right the
boundary before it, S splits the section at the cursor and M merges it with the next. Rename a
section in its field; rename, reorder, recolour or leave out tracks in the list. Save Song
builds the song file and opens it in the player.&lt;/p&gt;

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

&lt;h2&gt;Mit einem Song üben&lt;/h2&gt;
&lt;p&gt;Nichts davon verändert den Song oder Ihren Mix: Es betrifft nur, wie Sie zuhören, und wird nicht gespeichert.&lt;/p&gt;
&lt;p&gt;&lt;b&gt;Schleife:&lt;/b&gt; Wählen Sie einen Abschnitt oder mehrere aufeinanderfolgende Abschnitte und drücken Sie L
(oder den Schleifenbefehl), um sie immer wieder zu spielen, ohne Lücke beim Neubeginn. Drücken Sie L erneut,
um die Schleife zu beenden. Die Abschnitte der Schleife sind auf der Abschnittsleiste und im Raster markiert.
Wer an eine Stelle außerhalb der Schleife springt (mit der Positionsleiste, einem Klick auf einen anderen Abschnitt
oder beim Spulen), beendet sie.&lt;/p&gt;
&lt;p&gt;&lt;b&gt;Stumm und Solo:&lt;/b&gt; Klicken Sie auf M neben dem Namen einer Spur, um sie stummzuschalten, auf S, um
nur die Solo-Spuren zu hören; die Tasten M und S tun dasselbe für die Spur des Rahmens im Raster.
Spuren, die Sie nicht hören, sind im Raster blass. Auch der Export kann sie
weglassen, für eine Begleitspur zum Mitspielen.&lt;/p&gt;
&lt;p&gt;&lt;b&gt;Zwei Mixe vergleichen:&lt;/b&gt; Wählen Sie einen anderen Mix zum Vergleich (Umschalt+B) und drücken Sie
dann B, um während der Wiedergabe zwischen Ihrem Mix und dem anderen zu wechseln; die Wiedergabe läuft an
derselben Stelle weiter, beide über wenige Millisekunden überblendet, und eine Schleife läuft weiter. Das Fenster
zeigt, welchen der beiden Sie hören.&lt;/p&gt;

&lt;h2&gt;Langsamer, schneller, eine andere Tonart&lt;/h2&gt;
&lt;p&gt;Das Tempo- und Tonhöhenfeld neben dem Zähler verlangsamt den Song bis auf die Hälfte seines Tempos oder
beschleunigt ihn um die Hälfte, ohne die Tonart zu ändern ([ und ] oder die Tasten des Felds), und
verschiebt ihn bis zu einer Oktave nach oben oder unten, ohne das Tempo zu ändern (Umschalt+[ und
Umschalt+]). Die runde Taste oder Strg+0 spielt den Song wieder so, wie er ist. Zähler und Positionslinie
zeigen weiter die Zeit des Songs. Beides verändert Ihren Mix nicht: Nichts wird gespeichert, nichts
rückgängig gemacht.&lt;/p&gt;

&lt;h2&gt;Ein Song aus Ihren eigenen Stems&lt;/h2&gt;
&lt;p&gt;Sie haben die Stems eines Songs, eine Audiodatei je Instrument? Wählen Sie „Neuer Song aus
Stems…“ im Menü der Öffnen-Taste (Rechtsklick auf die Taste) und dann ihren Ordner, oder ziehen
Sie den Ordner, mehrere Audiodateien oder eine Stem-Datei auf das Fenster. Zelk findet das Tempo,
die Takte und die Abschnitte und zeigt die Wellenform des Songs darunter. Ziehen Sie eine Grenze
auf einen anderen Takt (mit gedrückter Umschalttaste auf einen Schlag), oder nehmen Sie die
Tasten: Links und Rechts bewegen den Cursor, Strg+Links und Strg+Rechts die Grenze davor, S teilt
den Abschnitt am Cursor und M verbindet ihn mit dem nächsten. Einen Abschnitt benennen Sie in
seinem Feld um; Spuren benennen Sie in der Liste um, ordnen sie um, färben sie neu oder lassen sie
weg. „Song speichern“ erstellt die Songdatei und öffnet sie im Player.&lt;/p&gt;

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
    <name>Image</name>
    <message>
        <source>%1 x %2 pixels, more than the %3 a picture may have</source>
        <translation>%1 × %2 Pixel, mehr als die %3, die ein Bild haben darf</translation>
    </message>
    <message>
        <source>Image file too large: %1</source>
        <translation>Bilddatei zu groß: %1</translation>
    </message>
    <message>
        <source>Failure opening file: %1</source>
        <translation>Fehler beim Öffnen der Datei: %1</translation>
    </message>
    <message>
        <source>Failure reading from file %1</source>
        <translation>Fehler beim Lesen aus der Datei %1</translation>
    </message>
    <message>
        <source>Bad encoding</source>
        <translation>Ungültige Kodierung</translation>
    </message>
    <message>
        <source>Picture too large: %1</source>
        <translation>Bild zu groß: %1</translation>
    </message>
    <message>
        <source>Attempt to merge Image with an incompatible type</source>
        <translation>Versuch, ein Bild mit einem unverträglichen Typ zusammenzuführen</translation>
    </message>
</context>
<context>
    <name>LibraryModel</name>
    <message>
        <source>File not found: %1</source>
        <translation>Datei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Creator</source>
        <translation>Urheber</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
</context>
<context>
    <name>LibraryWindow</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Forget</source>
        <translation>Vergessen</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Bibliothek</translation>
    </message>
    <message>
        <source>Songs and mixes</source>
        <translation>Songs und Mixe</translation>
    </message>
    <message>
        <source>Remove the entry from the list of known songs; the file stays</source>
        <translation>Den Eintrag aus der Liste der bekannten Songs entfernen; die Datei bleibt</translation>
    </message>
</context>
<context>
    <name>Loader</name>
    <message>
        <source>Failure reading audio data</source>
        <translation>Fehler beim Lesen der Audiodaten</translation>
    </message>
</context>
<context>
    <name>LoaderManager</name>
    <message>
        <source>Loader for type %1 not found</source>
        <translation>Kein Lader für den Typ %1 gefunden</translation>
    </message>
    <message>
        <source>Tracks %1 and %2 both take their audio from %3 at byte %4; each track needs a stream of its own</source>
        <translation>Die Spuren %1 und %2 nehmen ihr Audio beide aus %3 ab Byte %4; jede Spur braucht einen eigenen Stream</translation>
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
    <name>Mix</name>
    <message>
        <source>Attempt to merge MixPart with an incompatible type</source>
        <translation>Versuch, einen Mix-Part mit einem unverträglichen Typ zusammenzuführen</translation>
    </message>
    <message>
        <source>Attempt to merge MixSections with an incompatible type</source>
        <translation>Versuch, Mix-Abschnitte mit einem unverträglichen Typ zusammenzuführen</translation>
    </message>
    <message>
        <source>Attempt to merge MixTrack with an incompatible type</source>
        <translation>Versuch, eine Mix-Spur mit einem unverträglichen Typ zusammenzuführen</translation>
    </message>
    <message>
        <source>Attempt to merge Mix with an incompatible type</source>
        <translation>Versuch, einen Mix mit einem unverträglichen Typ zusammenzuführen</translation>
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
    <message>
        <source>Switch Track</source>
        <translation>Spur umschalten</translation>
    </message>
</context>
<context>
    <name>OpenMenu</name>
    <message>
        <source>Open…</source>
        <translation>Öffnen…</translation>
    </message>
    <message>
        <source>No recent songs</source>
        <translation>Keine zuletzt geöffneten Songs</translation>
    </message>
    <message>
        <source>%1 (missing)</source>
        <translation>%1 (fehlt)</translation>
    </message>
    <message>
        <source>File not found: %1</source>
        <translation>Datei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>Library…</source>
        <translation>Bibliothek…</translation>
    </message>
    <message>
        <source>New Song from Stems…</source>
        <translation>Neuer Song aus Stems…</translation>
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
    <name>PeakEnvelope</name>
    <message>
        <source>Unable to load ogg data from file: %1</source>
        <translation>Ogg-Daten können nicht aus der Datei geladen werden: %1</translation>
    </message>
    <message>
        <source>Input does not appear to be an Ogg bitstream: %1</source>
        <translation>Die Eingabe scheint kein Ogg-Bitstream zu sein: %1</translation>
    </message>
    <message>
        <source>Failure reading data from file: %1</source>
        <translation>Fehler beim Lesen der Daten aus der Datei: %1</translation>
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
    <name>PracticeController</name>
    <message>
        <source>Flip between the two mixes compared (B)</source>
        <translation>Zwischen den beiden verglichenen Mixen wechseln (B)</translation>
    </message>
    <message>
        <source>Loop the selected sections; again to end the loop</source>
        <translation>Die gewählten Abschnitte als Schleife spielen; noch einmal beendet die Schleife</translation>
    </message>
    <message>
        <source>Flip between the mix and the one it is compared with</source>
        <translation>Zwischen dem Mix und seinem Vergleichsmix wechseln</translation>
    </message>
    <message>
        <source>Choose a mix to compare with first (Shift+B)</source>
        <translation>Wählen Sie zuerst einen Mix zum Vergleich (Umschalt+B)</translation>
    </message>
    <message>
        <source>Mute or unmute the track of the grid&apos;s frame</source>
        <translation>Die Spur des Rahmens im Raster stummschalten oder wieder hörbar machen</translation>
    </message>
    <message>
        <source>Solo the track of the grid&apos;s frame, or end its solo</source>
        <translation>Die Spur des Rahmens im Raster solo hören oder das Solo beenden</translation>
    </message>
    <message>
        <source>Choose another mix to compare this one with</source>
        <translation>Einen anderen Mix zum Vergleich mit diesem wählen</translation>
    </message>
    <message>
        <source>Slower: %1 % less tempo, the pitch kept (down to %2 %)</source>
        <translation>Langsamer: %1 % weniger Tempo bei gleicher Tonhöhe (bis %2 %)</translation>
    </message>
    <message>
        <source>Faster: %1 % more tempo, the pitch kept (up to %2 %)</source>
        <translation>Schneller: %1 % mehr Tempo bei gleicher Tonhöhe (bis %2 %)</translation>
    </message>
    <message>
        <source>Pitch down a semitone, the tempo kept</source>
        <translation>Einen Halbton tiefer bei gleichem Tempo</translation>
    </message>
    <message>
        <source>Pitch up a semitone, the tempo kept</source>
        <translation>Einen Halbton höher bei gleichem Tempo</translation>
    </message>
    <message>
        <source>Reset tempo and pitch: the song as it is</source>
        <translation>Tempo und Tonhöhe zurücksetzen: der Song, wie er ist</translation>
    </message>
    <message>
        <source>Select the sections to loop first</source>
        <translation>Wählen Sie zuerst die Abschnitte für die Schleife</translation>
    </message>
    <message>
        <source>These sections cannot be looped</source>
        <translation>Diese Abschnitte können nicht als Schleife gespielt werden</translation>
    </message>
    <message>
        <source> (saved)</source>
        <translation> (gespeichert)</translation>
    </message>
    <message>
        <source>No comparison</source>
        <translation>Kein Vergleich</translation>
    </message>
    <message>
        <source>The song has no other mix to compare with</source>
        <translation>Der Song hat keinen anderen Mix zum Vergleich</translation>
    </message>
    <message>
        <source>Playing %1 — B flips to %2</source>
        <translation>Es spielt %1 — B wechselt zu %2</translation>
    </message>
    <message>
        <source>this mix</source>
        <translation>dieser Mix</translation>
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
    <name>ReplacingFile</name>
    <message>
        <source>Unable to open file for writing: %1 - </source>
        <translation>Die Datei %1 kann nicht zum Schreiben geöffnet werden – </translation>
    </message>
    <message>
        <source>Can&apos;t write to read-only file: %1</source>
        <translation>In die schreibgeschützte Datei kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>Unable to write to %1: %2</source>
        <translation>In %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Unable to replace %1: %2</source>
        <translation>%1 kann nicht ersetzt werden: %2</translation>
    </message>
</context>
<context>
    <name>SafeFileNames</name>
    <message>
        <source>Unable to write to folder: %1 - it is not a folder</source>
        <translation>In den Ordner kann nicht geschrieben werden: %1 – er ist kein Ordner</translation>
    </message>
    <message>
        <source>Unable to write to file: %1 - it leads outside %2</source>
        <translation>In die Datei kann nicht geschrieben werden: %1 – sie führt aus %2 hinaus</translation>
    </message>
    <message>
        <source>Unable to write to file: %1 - it is not a regular file</source>
        <translation>In die Datei kann nicht geschrieben werden: %1 – sie ist keine gewöhnliche Datei</translation>
    </message>
</context>
<context>
    <name>SectionActions</name>
    <message>
        <source>Insert</source>
        <translation>Abschnitt einfügen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Select the section before the selected one</source>
        <translation>Den Abschnitt vor dem gewählten wählen</translation>
    </message>
    <message>
        <source>Select the section after the selected one</source>
        <translation>Den Abschnitt nach dem gewählten wählen</translation>
    </message>
    <message>
        <source>Select more or fewer sections on the left</source>
        <translation>Links mehr oder weniger Abschnitte wählen</translation>
    </message>
    <message>
        <source>Select more or fewer sections on the right</source>
        <translation>Rechts mehr oder weniger Abschnitte wählen</translation>
    </message>
    <message>
        <source>Select every section</source>
        <translation>Alle Abschnitte wählen</translation>
    </message>
    <message>
        <source>Open the menu of the selected section</source>
        <translation>Das Menü des gewählten Abschnitts öffnen</translation>
    </message>
    <message>
        <source>Insert a copy of the selected section after it</source>
        <translation>Eine Kopie des gewählten Abschnitts dahinter einfügen</translation>
    </message>
    <message>
        <source>Delete the selected sections (in a volume line: the selected dot)</source>
        <translation>Die gewählten Abschnitte löschen (auf einer Lautstärkelinie: den gewählten Punkt)</translation>
    </message>
    <message>
        <source>The only section cannot be deleted: a song keeps at least one section.</source>
        <translation>Der einzige Abschnitt kann nicht gelöscht werden: Ein Song behält mindestens einen Abschnitt.</translation>
    </message>
    <message>
        <source>Cut the selected sections</source>
        <translation>Die gewählten Abschnitte ausschneiden</translation>
    </message>
    <message>
        <source>Copied, but not cut: a song keeps at least one section.</source>
        <translation>Kopiert, aber nicht ausgeschnitten: Ein Song behält mindestens einen Abschnitt.</translation>
    </message>
    <message>
        <source>Copy the selected sections</source>
        <translation>Die gewählten Abschnitte kopieren</translation>
    </message>
    <message>
        <source>Paste sections after the selected one</source>
        <translation>Abschnitte hinter dem gewählten einfügen</translation>
    </message>
</context>
<context>
    <name>SectionStrip</name>
    <message>
        <source>Sections</source>
        <translation>Abschnitte</translation>
    </message>
    <message>
        <source>Left and Right move the cursor by bar, with Shift by beat; Ctrl+Left and Ctrl+Right move the boundary before the cursor; S splits, M merges with the next section</source>
        <translation>Links und Rechts bewegen den Cursor um einen Takt, mit Umschalt um einen Schlag; Strg+Links und Strg+Rechts verschieben die Grenze vor dem Cursor; S teilt, M verbindet mit dem nächsten Abschnitt</translation>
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
    <name>Song</name>
    <message>
        <source>Mix too long: %1 lasts %2 frames, more than the %3 a song can hold</source>
        <translation>Mix zu lang: %1 dauert %2 Frames, mehr als die %3, die ein Song fassen kann</translation>
    </message>
    <message>
        <source>Attempt to merge Song with an incompatible type</source>
        <translation>Versuch, einen Song mit einem unverträglichen Typ zusammenzuführen</translation>
    </message>
    <message>
        <source>Unable to find Section for MixSection: %1</source>
        <translation>Kein Abschnitt zum Mix-Abschnitt gefunden: %1</translation>
    </message>
</context>
<context>
    <name>SongBinary</name>
    <message>
        <source>Corrupt binary file %1: %2</source>
        <translation>Beschädigte Binärdatei %1: %2</translation>
    </message>
    <message>
        <source>two %1 have the name &quot;%2&quot; once decoded, which is not UTF-8</source>
        <translation>zwei %1 haben nach dem Dekodieren den Namen „%2“, der kein UTF-8 ist</translation>
    </message>
    <message>
        <source>%1 %2 cannot fit in the %3 bytes that follow</source>
        <translation>%1 %2 passen nicht in die folgenden %3 Bytes</translation>
    </message>
    <message>
        <source>%1 %2, more than the %3 a song may hold</source>
        <translation>%1 %2, mehr als die %3, die ein Song enthalten darf</translation>
    </message>
    <message>
        <source>Bad magic number in binary file</source>
        <translation>Ungültige Kennung (Magic Number) in der Binärdatei</translation>
    </message>
    <message>
        <source>Unsupported major version number</source>
        <translation>Nicht unterstützte Hauptversionsnummer</translation>
    </message>
    <message>
        <source>Unsupported minor version number</source>
        <translation>Nicht unterstützte Nebenversionsnummer</translation>
    </message>
    <message>
        <source>options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <source>part lists</source>
        <translation>Part-Listen</translation>
    </message>
    <message>
        <source>parts</source>
        <translation>Parts</translation>
    </message>
    <message>
        <source>the audio of track %1 lies outside the file</source>
        <translation>das Audio der Spur %1 liegt außerhalb der Datei</translation>
    </message>
    <message>
        <source>track %1 names audio outside the song&apos;s folder: %2</source>
        <translation>die Spur %1 nennt Audio außerhalb des Song-Ordners: %2</translation>
    </message>
    <message>
        <source>Unable to load pixmap %1</source>
        <translation>Das Bild %1 kann nicht geladen werden</translation>
    </message>
    <message>
        <source>the pictures of song %1 would have more than the %2 pixels a song may have</source>
        <translation>die Bilder des Songs %1 hätten mehr als die %2 Pixel, die ein Song haben darf</translation>
    </message>
    <message>
        <source>automation points</source>
        <translation>Automationspunkte</translation>
    </message>
    <message>
        <source>automation lines</source>
        <translation>Automationslinien</translation>
    </message>
    <message>
        <source>part state lists</source>
        <translation>Part-Zustandslisten</translation>
    </message>
    <message>
        <source>part states</source>
        <translation>Part-Zustände</translation>
    </message>
    <message>
        <source>mix tracks</source>
        <translation>Mix-Spuren</translation>
    </message>
    <message>
        <source>mix sections</source>
        <translation>Mix-Abschnitte</translation>
    </message>
    <message>
        <source>Unable to find length of audio data for chaining: %1</source>
        <translation>Die Länge der Audiodaten zum Verketten ist nicht zu ermitteln: %1</translation>
    </message>
    <message>
        <source>Unable to seek in %1: offset beyond 2 GB</source>
        <translation>In %1 kann nicht positioniert werden: Position jenseits von 2 GB</translation>
    </message>
    <message>
        <source>sections</source>
        <translation>Abschnitte</translation>
    </message>
    <message>
        <source>tracks</source>
        <translation>Spuren</translation>
    </message>
    <message>
        <source>images</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>mixes</source>
        <translation>Mixe</translation>
    </message>
</context>
<context>
    <name>SongBuilderDialog</name>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>New Song from Stems</source>
        <translation>Neuer Song aus Stems</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Song name</source>
        <translation>Songname</translation>
    </message>
    <message>
        <source>Song &amp;name:</source>
        <translation>Song&amp;name:</translation>
    </message>
    <message>
        <source>Section name</source>
        <translation>Abschnittsname</translation>
    </message>
    <message>
        <source>S&amp;plit at Cursor</source>
        <translation>Am Cursor &amp;teilen</translation>
    </message>
    <message>
        <source>Split at cursor</source>
        <translation>Am Cursor teilen</translation>
    </message>
    <message>
        <source>&amp;Merge with Next</source>
        <translation>Mit nächstem &amp;verbinden</translation>
    </message>
    <message>
        <source>Merge with next section</source>
        <translation>Mit dem nächsten Abschnitt verbinden</translation>
    </message>
    <message>
        <source>Tracks</source>
        <translation>Spuren</translation>
    </message>
    <message>
        <source>Unchecked tracks are left out; F2 renames the selected track</source>
        <translation>Nicht angehakte Spuren werden weggelassen; F2 benennt die gewählte Spur um</translation>
    </message>
    <message>
        <source>&amp;Up</source>
        <translation>Nach &amp;oben</translation>
    </message>
    <message>
        <source>Move track up</source>
        <translation>Spur nach oben</translation>
    </message>
    <message>
        <source>&amp;Down</source>
        <translation>Nach &amp;unten</translation>
    </message>
    <message>
        <source>Move track down</source>
        <translation>Spur nach unten</translation>
    </message>
    <message>
        <source>&amp;Colour…</source>
        <translation>&amp;Farbe…</translation>
    </message>
    <message>
        <source>Track colour</source>
        <translation>Spurfarbe</translation>
    </message>
    <message>
        <source>&amp;Save Song…</source>
        <translation>Song &amp;speichern…</translation>
    </message>
    <message>
        <source>Save song</source>
        <translation>Song speichern</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>Wird abgebrochen…</translation>
    </message>
    <message>
        <source>Reading the stems…</source>
        <translation>Die Stems werden gelesen…</translation>
    </message>
    <message>
        <source>Not enough memory to analyse the stems</source>
        <translation>Nicht genug Speicher, um die Stems zu analysieren</translation>
    </message>
    <message>
        <source>Track Colour</source>
        <translation>Spurfarbe</translation>
    </message>
    <message>
        <source>Save Song</source>
        <translation>Song speichern</translation>
    </message>
    <message>
        <source>Zelk songs (*.zlk)</source>
        <translation>Zelk-Songs (*.zlk)</translation>
    </message>
    <message>
        <source>Keep at least one track</source>
        <translation>Behalten Sie mindestens eine Spur</translation>
    </message>
    <message>
        <source>Building the song…</source>
        <translation>Der Song wird erstellt…</translation>
    </message>
    <message>
        <source>Cancelled; nothing was written</source>
        <translation>Abgebrochen; nichts wurde geschrieben</translation>
    </message>
    <message>
        <source>Not enough memory to build the song</source>
        <translation>Nicht genug Speicher, um den Song zu erstellen</translation>
    </message>
    <message>
        <source>Analysing the stems (%1)…</source>
        <translation>Die Stems werden analysiert (%1)…</translation>
    </message>
    <message>
        <source>%1 bpm, %2 bars. </source>
        <translation>%1 BPM, %2 Takte. </translation>
    </message>
    <message>
        <source>Sec&amp;tion:</source>
        <translation>&amp;Abschnitt:</translation>
    </message>
</context>
<context>
    <name>SongFileActions</name>
    <message>
        <source>Open a song or mix</source>
        <translation>Einen Song oder Mix öffnen</translation>
    </message>
    <message>
        <source>Save the mix</source>
        <translation>Den Mix speichern</translation>
    </message>
    <message>
        <source>Export each track of the mix to its own WAV file in a folder</source>
        <translation>Jede Spur des Mixes als eigene WAV-Datei in einen Ordner exportieren</translation>
    </message>
    <message>
        <source>Load Error</source>
        <translation>Fehler beim Laden</translation>
    </message>
    <message>
        <source>Save error</source>
        <translation>Fehler beim Speichern</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Export the mix as I hear it: without the tracks I do not hear, at the tempo and pitch I play it? (No: the plain mix)</source>
        <translation>Den Mix so exportieren, wie ich ihn höre: ohne die Spuren, die ich nicht höre, in meinem Tempo und meiner Tonhöhe? (Nein: der Mix, wie er ist)</translation>
    </message>
    <message>
        <source>Export error</source>
        <translation>Fehler beim Exportieren</translation>
    </message>
    <message>
        <source>Export each track to a folder</source>
        <translation>Jede Spur in einen Ordner exportieren</translation>
    </message>
    <message>
        <source>Normalise loudness to −14 LUFS</source>
        <translation>Lautheit auf −14 LUFS normalisieren</translation>
    </message>
</context>
<context>
    <name>SongFromStems</name>
    <message>
        <source>Make a new song from a folder of stems</source>
        <translation>Einen neuen Song aus einem Ordner mit Stems machen</translation>
    </message>
    <message>
        <source>New Song from Stems</source>
        <translation>Neuer Song aus Stems</translation>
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
    <message>
        <source>Corrupt information for UUID: %1 - %2</source>
        <translation>Beschädigte Angaben zur UUID: %1 – %2</translation>
    </message>
    <message>
        <source>its %1 entry is not a value</source>
        <translation>ihr Eintrag %1 ist kein Wert</translation>
    </message>
    <message>
        <source>its entry is not a group</source>
        <translation>ihr Eintrag ist keine Gruppe</translation>
    </message>
    <message>
        <source>its children entry is not a group</source>
        <translation>ihr Eintrag für Kinder ist keine Gruppe</translation>
    </message>
    <message>
        <source>Unusable identifier in file %1: &quot;&quot;</source>
        <translation>Unbrauchbarer Bezeichner in der Datei %1: &quot;&quot;</translation>
    </message>
    <message>
        <source>child %1 is not a value</source>
        <translation>das Kind %1 ist kein Wert</translation>
    </message>
    <message>
        <source>XML support not enabled</source>
        <translation>XML-Unterstützung ist nicht aktiviert</translation>
    </message>
    <message>
        <source>Corrupt parent information: UUID %1 is its own ancestor</source>
        <translation>Beschädigte Elternangaben: Die UUID %1 ist ihr eigener Vorfahr</translation>
    </message>
    <message>
        <source>Parent information not found: %1</source>
        <translation>Elternangaben nicht gefunden: %1</translation>
    </message>
    <message>
        <source>Corrupt parent information</source>
        <translation>Beschädigte Elternangaben</translation>
    </message>
    <message>
        <source>missing filename entry</source>
        <translation>Eintrag für den Dateinamen fehlt</translation>
    </message>
    <message>
        <source>No mix to play in song file: %1</source>
        <translation>Kein abspielbarer Mix in der Songdatei: %1</translation>
    </message>
    <message>
        <source>Unable to find information for UUID: %1</source>
        <translation>Keine Angaben zur UUID gefunden: %1</translation>
    </message>
    <message>
        <source>Corrupt child information: UUID %1 is listed below itself</source>
        <translation>Beschädigte Kindangaben: Die UUID %1 steht unter sich selbst</translation>
    </message>
    <message>
        <source>This mix belongs to a song that has not been opened on this computer (song identifier %1). Open the song once, or put its file beside the mix.</source>
        <translation>Dieser Mix gehört zu einem Song, der auf diesem Computer noch nicht geöffnet wurde (Song-Kennung %1). Öffnen Sie den Song einmal oder legen Sie seine Datei neben den Mix.</translation>
    </message>
    <message>
        <source>File %1 does not match the file we are looking for</source>
        <translation>Die Datei %1 ist nicht die gesuchte Datei</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>A mix cannot replace the file that holds the song&apos;s audio: %1</source>
        <translation>Ein Mix kann die Datei mit dem Audio des Songs nicht ersetzen: %1</translation>
    </message>
</context>
<context>
    <name>SongRecords</name>
    <message>
        <source>Part %1 starts at frame %2, after its end at frame %3</source>
        <translation>Der Part %1 beginnt bei Frame %2, nach seinem Ende bei Frame %3</translation>
    </message>
    <message>
        <source>Attempt to merge Part with an incompatible type</source>
        <translation>Versuch, einen Part mit einem unverträglichen Typ zusammenzuführen</translation>
    </message>
    <message>
        <source>Group %1 needs at least %2 parts on but allows at most %3</source>
        <translation>Die Gruppe %1 verlangt mindestens %2 eingeschaltete Parts, erlaubt aber höchstens %3</translation>
    </message>
    <message>
        <source>Attempt to merge Group with an incompatible type</source>
        <translation>Versuch, eine Gruppe mit einem unverträglichen Typ zusammenzuführen</translation>
    </message>
    <message>
        <source>Attempt to merge Track with an incompatible type</source>
        <translation>Versuch, eine Spur mit einem unverträglichen Typ zusammenzuführen</translation>
    </message>
    <message>
        <source>Attempt to merge Section with an incompatible type</source>
        <translation>Versuch, einen Abschnitt mit einem unverträglichen Typ zusammenzuführen</translation>
    </message>
    <message>
        <source>Attempt to merge Automation with an incompatible type</source>
        <translation>Versuch, eine Automation mit einem unverträglichen Typ zusammenzuführen</translation>
    </message>
</context>
<context>
    <name>TempoPitchPanel</name>
    <message>
        <source>Tempo and pitch of playback: [ and ] slower and faster, Shift+[ and Shift+] lower and higher, the round key back to the song&apos;s</source>
        <translation>Tempo und Tonhöhe der Wiedergabe: [ und ] langsamer und schneller, Umschalt+[ und Umschalt+] tiefer und höher, die runde Taste zurück zum Song, wie er ist</translation>
    </message>
    <message>
        <source>Tempo</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Pitch</source>
        <translation>Tonhöhe</translation>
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
    <message>
        <source>Mute %1</source>
        <translation>Stummschalten: %1</translation>
    </message>
    <message>
        <source>Solo %1</source>
        <translation>Solo: %1</translation>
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
    <name>TransportController</name>
    <message>
        <source>Audio device playback error</source>
        <translation>Wiedergabefehler des Audiogeräts</translation>
    </message>
    <message>
        <source>Audio device error</source>
        <translation>Fehler des Audiogeräts</translation>
    </message>
</context>
<context>
    <name>VirtualFile</name>
    <message>
        <source>a folder</source>
        <translation>ein Ordner</translation>
    </message>
    <message>
        <source>a named pipe</source>
        <translation>eine benannte Pipe</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>ein Gerät</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>%1 - it is %2, not a file</source>
        <translation>%1 – das ist %2, keine Datei</translation>
    </message>
    <message>
        <source>File not found: %1</source>
        <translation>Datei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>Unable to tell in %1: %2</source>
        <translation>Die Position in %1 kann nicht ermittelt werden: %2</translation>
    </message>
    <message>
        <source>Unable to tell in %1: position beyond 2 GB</source>
        <translation>Die Position in %1 kann nicht ermittelt werden: Position jenseits von 2 GB</translation>
    </message>
    <message>
        <source>Unable to seek in %1: %2</source>
        <translation>In %1 kann nicht positioniert werden: %2</translation>
    </message>
    <message>
        <source>unexpected end of file</source>
        <translation>unerwartetes Dateiende</translation>
    </message>
    <message>
        <source>Unable to read from %1: %2</source>
        <translation>Aus %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Unable to write to %1: %2</source>
        <translation>In %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Unable to read from %1: not a regular file</source>
        <translation>Aus %1 kann nicht gelesen werden: keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>Unable to read from %1: unexpected end of file</source>
        <translation>Aus %1 kann nicht gelesen werden: unerwartetes Dateiende</translation>
    </message>
    <message>
        <source>Position beyond 2 GB in buffer</source>
        <translation>Position jenseits von 2 GB im Puffer</translation>
    </message>
    <message>
        <source>Seeking before start of buffer</source>
        <translation>Positionierung vor den Anfang des Puffers</translation>
    </message>
    <message>
        <source>Seeking past end of buffer</source>
        <translation>Positionierung hinter das Ende des Puffers</translation>
    </message>
    <message>
        <source>Attempting to write to read only buffer</source>
        <translation>Versuch, in einen schreibgeschützten Puffer zu schreiben</translation>
    </message>
    <message>
        <source>Attempting to read past end of buffer</source>
        <translation>Versuch, über das Ende des Puffers hinaus zu lesen</translation>
    </message>
    <message>
        <source>Unable to open file for reading: </source>
        <translation>Die Datei kann nicht zum Lesen geöffnet werden: </translation>
    </message>
    <message>
        <source>Can&apos;t write to read-only file: %1</source>
        <translation>In die schreibgeschützte Datei kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>Unable to open file for writing: %1 - %2</source>
        <translation>Die Datei %1 kann nicht zum Schreiben geöffnet werden – %2</translation>
    </message>
    <message>
        <source>Can&apos;t open file: </source>
        <translation>Die Datei kann nicht geöffnet werden: </translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1 - %2</source>
        <translation>Die Datei kann nicht geöffnet werden: %1 – %2</translation>
    </message>
    <message>
        <source>Can&apos;t seek in file: %1 - %2</source>
        <translation>In der Datei kann nicht positioniert werden: %1 – %2</translation>
    </message>
    <message>
        <source>Can&apos;t tell in file: %1 - %2</source>
        <translation>Die Position in der Datei kann nicht ermittelt werden: %1 – %2</translation>
    </message>
</context>
<context>
    <name>VorbisEncoder</name>
    <message>
        <source>Unable to set up the Ogg Vorbis encoder for %1 channels at %2 Hz, quality %3</source>
        <translation>Der Ogg-Vorbis-Encoder kann nicht für %1 Kanäle mit %2 Hz und Qualität %3 eingerichtet werden</translation>
    </message>
</context>
<context>
    <name>VorbisLoader</name>
    <message>
        <source>Input does not appear to be an Ogg bitstream: %1</source>
        <translation>Die Eingabe scheint kein Ogg-Bitstream zu sein: %1</translation>
    </message>
    <message>
        <source>VorbisLoader can only handle one track at a time</source>
        <translation>Der Vorbis-Lader kann nur eine Spur auf einmal verarbeiten</translation>
    </message>
    <message>
        <source>VorbisLoader requires a file_length option to be defined in the track</source>
        <translation>Der Vorbis-Lader braucht in der Spur die Option file_length</translation>
    </message>
    <message>
        <source>Unable to load ogg data from file: %1</source>
        <translation>Ogg-Daten können nicht aus der Datei geladen werden: %1</translation>
    </message>
    <message>
        <source>Unsupported sample rate in track %1: %2 Hz (%3 Hz needed)</source>
        <translation>Nicht unterstützte Abtastrate in der Spur %1: %2 Hz (%3 Hz nötig)</translation>
    </message>
    <message>
        <source>Failure reading data from file: %1</source>
        <translation>Fehler beim Lesen der Daten aus der Datei: %1</translation>
    </message>
    <message>
        <source>Failure seeking in file: %1 -&gt; %2</source>
        <translation>Fehler beim Positionieren in der Datei: %1 -&gt; %2</translation>
    </message>
</context>
<context>
    <name>WavWriter</name>
    <message>
        <source>Failure writing wave header: </source>
        <translation>Fehler beim Schreiben des WAV-Kopfs: </translation>
    </message>
    <message>
        <source>Failure writing wave data: %1</source>
        <translation>Fehler beim Schreiben der WAV-Daten: %1</translation>
    </message>
    <message>
        <source>Failure seeking header: %1</source>
        <translation>Fehler beim Ermitteln der Kopfposition: %1</translation>
    </message>
    <message>
        <source>Error seeking header start: %1</source>
        <translation>Fehler beim Positionieren auf den Kopfanfang: %1</translation>
    </message>
    <message>
        <source>Failure rewriting wave header: </source>
        <translation>Fehler beim Neuschreiben des WAV-Kopfs: </translation>
    </message>
</context>
<context>
    <name>WindowDesktopLinks</name>
    <message>
        <source>Recent songs</source>
        <translation>Zuletzt geöffnete Songs</translation>
    </message>
    <message>
        <source>Open a recent song or mix, or the library</source>
        <translation>Einen zuletzt geöffneten Song oder Mix oder die Bibliothek öffnen</translation>
    </message>
    <message>
        <source>Show every known song and its mixes</source>
        <translation>Alle bekannten Songs mit ihren Mixen zeigen</translation>
    </message>
</context>
<context>
    <name>WindowDialogs</name>
    <message>
        <source>Save changes to current mix?</source>
        <translation>Änderungen am aktuellen Mix speichern?</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>&amp;Discard</source>
        <translation>&amp;Verwerfen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>ZelkArtWindow</name>
    <message>
        <source>Load songs and mixes</source>
        <translation>Songs und Mixe laden</translation>
    </message>
    <message>
        <source>Save the whole song</source>
        <translation>Den ganzen Song speichern</translation>
    </message>
    <message>
        <source>Reset the mix to its original state</source>
        <translation>Den Mix auf seinen ursprünglichen Zustand zurücksetzen</translation>
    </message>
    <message>
        <source>Select different mixes within a song</source>
        <translation>Andere Mixe des Songs wählen</translation>
    </message>
    <message>
        <source>Export the song&apos;s pictures and options</source>
        <translation>Die Bilder und Optionen des Songs exportieren</translation>
    </message>
</context>
<context>
    <name>ZelkCollections</name>
    <message>
        <source>Attempt to merge incompatible types</source>
        <translation>Versuch, unverträgliche Typen zusammenzuführen</translation>
    </message>
</context>
<context>
    <name>ZelkDoc</name>
    <message>
        <source>Exporting audio</source>
        <translation>Audio wird exportiert</translation>
    </message>
    <message>
        <source>Exporting tracks</source>
        <translation>Spuren werden exportiert</translation>
    </message>
    <message>
        <source>load a song</source>
        <translation>einen Song laden</translation>
    </message>
    <message>
        <source>save the song</source>
        <translation>den Song speichern</translation>
    </message>
    <message>
        <source>the song file %1</source>
        <translation>die Songdatei %1</translation>
    </message>
    <message>
        <source>the mix file %1 that was opened</source>
        <translation>die geöffnete Mix-Datei %1</translation>
    </message>
    <message>
        <source>the mix file %1 of this song</source>
        <translation>die Mix-Datei %1 dieses Songs</translation>
    </message>
    <message>
        <source>the file %1 that holds the audio of track %2</source>
        <translation>die Datei %1 mit dem Audio der Spur %2</translation>
    </message>
    <message>
        <source>Unable to export to %1: it is %2; choose another file</source>
        <translation>Export nach %1 nicht möglich: Das ist %2; wählen Sie eine andere Datei</translation>
    </message>
    <message>
        <source>Unable to save the mix to %1: it is %2; choose another file</source>
        <translation>Der Mix kann nicht in %1 gespeichert werden: Das ist %2; wählen Sie eine andere Datei</translation>
    </message>
    <message>
        <source>Unable to save the song to %1: it is %2; choose another file</source>
        <translation>Der Song kann nicht in %1 gespeichert werden: Das ist %2; wählen Sie eine andere Datei</translation>
    </message>
    <message>
        <source>change the song</source>
        <translation>den Song wechseln</translation>
    </message>
    <message>
        <source>Loading data</source>
        <translation>Daten werden geladen</translation>
    </message>
    <message>
        <source>export audio</source>
        <translation>Audio exportieren</translation>
    </message>
    <message>
        <source>Mix too long for the WAV file %1: %2 frames</source>
        <translation>Mix zu lang für die WAV-Datei %1: %2 Frames</translation>
    </message>
    <message>
        <source>export tracks</source>
        <translation>Spuren exportieren</translation>
    </message>
    <message>
        <source>Mix too long for WAV files: %1 frames</source>
        <translation>Mix zu lang für WAV-Dateien: %1 Frames</translation>
    </message>
    <message>
        <source>Unable to %1 while the song is being loaded, saved or exported</source>
        <translation>Während der Song geladen, gespeichert oder exportiert wird, ist Folgendes nicht möglich: %1</translation>
    </message>
    <message>
        <source>Unable to measure the loudness in %1: %2</source>
        <translation>Die Lautheit kann in %1 nicht gemessen werden: %2</translation>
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
    <message>
        <source>Unable to initialise audio device</source>
        <translation>Das Audiogerät kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Sets the song position</source>
        <translation>Setzt die Position im Song</translation>
    </message>
    <message>
        <source>Load songs and mixes</source>
        <translation>Songs und Mixe laden</translation>
    </message>
    <message>
        <source>Save mixes</source>
        <translation>Mixe speichern</translation>
    </message>
    <message>
        <source>Reset the mix to its original state</source>
        <translation>Den Mix auf seinen ursprünglichen Zustand zurücksetzen</translation>
    </message>
    <message>
        <source>Select different mixes within a song</source>
        <translation>Andere Mixe des Songs wählen</translation>
    </message>
    <message>
        <source>Show help</source>
        <translation>Hilfe anzeigen</translation>
    </message>
    <message>
        <source>Exports the current mix as a WAV file</source>
        <translation>Exportiert den aktuellen Mix als WAV-Datei</translation>
    </message>
    <message>
        <source>Make a ringtone and send it to your phone</source>
        <translation>Einen Klingelton machen und an Ihr Telefon senden</translation>
    </message>
    <message>
        <source>Reset the song position to the start</source>
        <translation>Die Position auf den Anfang des Songs setzen</translation>
    </message>
    <message>
        <source>Rewind through the song</source>
        <translation>Im Song zurückspulen</translation>
    </message>
    <message>
        <source>Switch between pause and play</source>
        <translation>Zwischen Pause und Wiedergabe wechseln</translation>
    </message>
    <message>
        <source>Fast forward through the song</source>
        <translation>Im Song vorspulen</translation>
    </message>
    <message>
        <source>Reset the song position to the end</source>
        <translation>Die Position auf das Ende des Songs setzen</translation>
    </message>
    <message>
        <source>ZELK Custom Ringtones</source>
        <translation>ZELK-Klingeltöne</translation>
    </message>
    <message>
        <source>ZELK Custom Ringtones are not available on this song.

Look on the ZELK web site for details of forthcoming releases that let you make ringtones from your mixes.</source>
        <translation>Für diesen Song gibt es keine ZELK-Klingeltöne.

Auf der ZELK-Website erfahren Sie, welche kommenden Veröffentlichungen Klingeltöne aus Ihren Mixen erlauben.</translation>
    </message>
    <message>
        <source>The song&apos;s page was not opened: %1</source>
        <translation>Die Seite des Songs wurde nicht geöffnet: %1</translation>
    </message>
    <message>
        <source>Play or pause</source>
        <translation>Wiedergabe oder Pause</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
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
