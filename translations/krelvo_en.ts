<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>BoardFiles</name>
    <message>
        <source>ファイル %1 は開けません</source>
        <translation>Cannot open the file %1</translation>
    </message>
    <message>
        <source>ビットマップイメージが不正です</source>
        <translation>Krelvo cannot read this BMP picture.</translation>
    </message>
    <message>
        <source>ファイル %1 を作成できません</source>
        <translation>Cannot make the file %1</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>はい(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>いいえ(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>予期しないエラーが発生しました。</source>
        <translation>Krelvo met an error it did not expect.</translation>
    </message>
    <message>
        <source>メモリが足りません。</source>
        <translation>Krelvo has run out of memory.</translation>
    </message>
</context>
<context>
    <name>ExportDialog</name>
    <message>
        <source>フォルダー</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>ビットマップ (*.bmp) (*.bmp)</source>
        <translation>BMP picture (*.bmp) (*.bmp)</translation>
    </message>
    <message>
        <source>すべてのファイル (*.*) (*)</source>
        <translation>All files (*.*) (*)</translation>
    </message>
</context>
<context>
    <name>KeptBoard</name>
    <message>
        <source>krelvo: 残しておいた黒板「%1」はふつうのファイルではないので使いません。</source>
        <translation>krelvo: the kept board &quot;%1&quot; is not a regular file, so it is not used.</translation>
    </message>
    <message>
        <source>krelvo: 残しておいた黒板「%1」を読めないので使いません。</source>
        <translation>krelvo: cannot read the kept board &quot;%1&quot;, so it is not used.</translation>
    </message>
</context>
<context>
    <name>LibraryDialog</name>
    <message>
        <source>黒板</source>
        <translation>Boards</translation>
    </message>
    <message>
        <source>ファイルを選んでください</source>
        <translation>Choose a file</translation>
    </message>
    <message>
        <source>読み込むタイトルを選んでください</source>
        <translation>Choose a board to open</translation>
    </message>
    <message>
        <source>黒板の読み込み</source>
        <translation>Open a board</translation>
    </message>
    <message>
        <source>書き出すタイトルを入力してください</source>
        <translation>Give the board a title</translation>
    </message>
    <message>
        <source>黒板の書き出し</source>
        <translation>Save the board</translation>
    </message>
    <message>
        <source>&quot;%1.bmp&quot;は存在しません</source>
        <translation>&quot;%1.bmp&quot; is not there.</translation>
    </message>
    <message>
        <source>ファイルの縦x横が一致していません。</source>
        <translation>Sizes differ: the picture is not the size of the board.</translation>
    </message>
    <message>
        <source>&quot;%1.bmp&quot;はすでに存在します。<byte value="xd"/>上書き保存しますか？</source>
        <translation>&quot;%1.bmp&quot; is already there.<byte value="xd"/>Save over it?</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&quot;Start0.wav&quot;がありません</source>
        <translation>&quot;Start0.wav&quot; is not there.</translation>
    </message>
    <message>
        <source>&quot;%1&quot;を読み込めません</source>
        <translation>Cannot read &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>&quot;%1&quot;がありません</source>
        <translation>&quot;%1&quot; is not there.</translation>
    </message>
    <message>
        <source>黒板にかかれている内容をすべて消します。<byte value="xd"/>よろしいですか？</source>
        <translation>Everything written on the board will be erased.<byte value="xd"/>Is that OK?</translation>
    </message>
    <message>
        <source>krelvo: 黒板を「%1」に残せませんでした。</source>
        <translation>krelvo: could not keep the board in &quot;%1&quot;.</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>全部消す(&amp;A)</source>
        <translation>Erase &amp;all</translation>
    </message>
    <message>
        <source>日付を書く(&amp;D)</source>
        <translation>Write the &amp;date</translation>
    </message>
    <message>
        <source>黒板を読み込む(&amp;L)</source>
        <translation>&amp;Open a board…</translation>
    </message>
    <message>
        <source>黒板を書き出し(&amp;S)</source>
        <translation>&amp;Save the board…</translation>
    </message>
    <message>
        <source>BMPファイルにエクスポート(&amp;E)</source>
        <translation>&amp;Export as BMP file…</translation>
    </message>
    <message>
        <source>Krelvo の終了(&amp;Q)</source>
        <translation>&amp;Quit</translation>
    </message>
</context>
<context>
    <name>Session</name>
    <message>
        <source>krelvo: 不明なオプション「%1」です。使い方は krelvo --help で表示されます。</source>
        <translation>krelvo: unknown option &quot;%1&quot;. krelvo --help shows how to use Krelvo.</translation>
    </message>
    <message>
        <source>krelvo: 画面に接続できません。X11 か Wayland のデスクトップの中で起動してください。</source>
        <translation>krelvo: cannot reach the screen. Start Krelvo inside an X11 or Wayland desktop.</translation>
    </message>
    <message>
        <source>使い方: krelvo [--fullscreen] [--kiosk] [--no-sound] [--keep-board] [--library フォルダー]
              [--lang ja|en|auto] [--help | --version]

Krelvo は黒板をシミュレートするソフトです。下のチョーク受けでチョークか黒板消しを選び、
左ボタンで書いたり消したり、右ボタンで指でこすったりします。右下のメニューボタンから、
全部消す・日付を書く・黒板の読み込みと書き出し・BMP ファイルへのエクスポートができます。

  --fullscreen         画面全体に黒板を表示します（Esc で窓に戻り、F11 で切り替えます）
  --kiosk              画面全体に表示したままにします（Esc と F11 では戻りません。
                       メニューに終了とエクスポートはありません）
  --no-sound           チョークの音を出しません
  --keep-board         終わるときの黒板を残して、次に起動したときにまた表示します
  --library フォルダー 黒板の保存先をこのフォルダーにします
  --lang ja|en|auto    表示の言葉を選びます（auto はデスクトップの言葉に合わせます）
  --help               この説明を表示して終了します
  --version            バージョンを表示して終了します

絵のファイル: %1
チョークの音: 起動したときの作業フォルダーの start0.wav、なければ絵のファイルと同じフォルダーの start0.wav
黒板の保存先: %2
残しておく黒板: %3
設定ファイル: %4（システム全体）、%5（ユーザー）
  library=フォルダー  sound=true|false  volume=0〜100  fullscreen=true|false
  kiosk=true|false  keep-board=true|false  touch-hold-ms=%6〜%7  language=ja|en|auto
  lock=true（システム全体の設定ファイルだけ: ユーザーの設定ファイルと、
  このファイルにあるキーのオプションを使わなくします）
</source>
        <translation>Usage: krelvo [--fullscreen] [--kiosk] [--no-sound] [--keep-board] [--library FOLDER]
              [--lang ja|en|auto] [--help | --version]

Krelvo is a school blackboard to write on with chalk. Pick a chalk or the eraser in the tray
below the board, write or rub with the left button, and smudge with a finger with the right
button. The menu button at the bottom right erases all, writes the date, opens and saves
boards, and exports the board as a BMP file.

  --fullscreen       show the board on the whole screen (Esc goes back to the window, F11 switches)
  --kiosk            keep the board on the whole screen (Esc and F11 do not leave it; the menu
                     has no Quit and no export)
  --no-sound         make no chalk sound
  --keep-board       keep the board when Krelvo ends and show it again at the next start
  --library FOLDER   keep the boards in this folder
  --lang ja|en|auto  choose the language (auto follows the desktop)
  --help             show this help and quit
  --version          show the version and quit

Pictures: %1
Chalk sound: start0.wav in the folder Krelvo was started in, else start0.wav beside the pictures
Boards are kept in: %2
The kept board: %3
Settings files: %4 (system-wide), %5 (user)
  library=FOLDER  sound=true|false  volume=0-100  fullscreen=true|false
  kiosk=true|false  keep-board=true|false  touch-hold-ms=%6-%7  language=ja|en|auto
  lock=true (in the system-wide file only: the user&apos;s file and the options for the keys
  this file sets are not used)
</translation>
    </message>
    <message>
        <source>krelvo: オプション %1 には値が要ります。使い方は krelvo --help で表示されます。</source>
        <translation>krelvo: the option %1 needs a value. krelvo --help shows how to use Krelvo.</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>krelvo: 設定ファイル「%1」にはほかにも問題があります。</source>
        <translation>krelvo: the settings file &quot;%1&quot; has more problems.</translation>
    </message>
    <message>
        <source>krelvo: 設定ファイル「%1」はふつうのファイルではないので読みません。</source>
        <translation>krelvo: the settings file &quot;%1&quot; is not a regular file, so it is not read.</translation>
    </message>
    <message>
        <source>krelvo: 設定ファイル「%1」を読めません。</source>
        <translation>krelvo: cannot read the settings file &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>krelvo: 設定ファイル「%1」は大きすぎるので読みません。</source>
        <translation>krelvo: the settings file &quot;%1&quot; is too large, so it is not read.</translation>
    </message>
    <message>
        <source>krelvo: 設定ファイル「%1」の [%2] は知らない節なので、その中は無視します。</source>
        <translation>krelvo: the settings file &quot;%1&quot;: [%2] is not a known section, so what is in it is ignored.</translation>
    </message>
    <message>
        <source>krelvo: 設定ファイル「%1」の %2 行目は「名前=値」の形ではないので無視します。</source>
        <translation>krelvo: the settings file &quot;%1&quot;: line %2 is not &quot;name=value&quot;, so it is ignored.</translation>
    </message>
    <message>
        <source>krelvo: 設定ファイル「%1」の %2 は知らない項目なので無視します。</source>
        <translation>krelvo: the settings file &quot;%1&quot;: %2 is not a known key, so it is ignored.</translation>
    </message>
    <message>
        <source>krelvo: 設定ファイル「%1」に %2 が二つ以上あります。最後のものを使います。</source>
        <translation>krelvo: the settings file &quot;%1&quot; has %2 more than once. The last one is used.</translation>
    </message>
    <message>
        <source>krelvo: 設定ファイル「%1」の %2 の値「%3」は使えないので無視します。</source>
        <translation>krelvo: the settings file &quot;%1&quot;: the value &quot;%3&quot; of %2 cannot be used, so it is ignored.</translation>
    </message>
    <message>
        <source>krelvo: 設定ファイル「%1」は「%2」で固定されているので読みません。</source>
        <translation>krelvo: the settings file &quot;%1&quot; is not read: &quot;%2&quot; locks the settings.</translation>
    </message>
    <message>
        <source>krelvo: 設定ファイル「%1」の lock はシステムの設定ファイルでだけ使えます。</source>
        <translation>krelvo: the settings file &quot;%1&quot;: lock works only in a system-wide settings file.</translation>
    </message>
    <message>
        <source>krelvo: オプション %1 は設定ファイル「%2」で固定されているので無視します。</source>
        <translation>krelvo: the option %1 is ignored: the settings file &quot;%2&quot; locks it.</translation>
    </message>
    <message>
        <source>krelvo: オプション %1 の値「%2」は使えないので無視します。</source>
        <translation>krelvo: the value &quot;%2&quot; of the option %1 cannot be used, so it is ignored.</translation>
    </message>
</context>
</TS>
