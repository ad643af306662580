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
        <source>使い方: krelvo [--fullscreen] [--help | --version]

Krelvo は黒板をシミュレートするソフトです。下のチョーク受けでチョークか黒板消しを選び、
左ボタンで書いたり消したり、右ボタンで指でこすったりします。右下のメニューボタンから、
全部消す・日付を書く・黒板の読み込みと書き出し・BMP ファイルへのエクスポートができます。

  --fullscreen  画面全体に黒板を表示します（Esc で窓に戻り、F11 で切り替えます）
  --help        この説明を表示して終了します
  --version     バージョンを表示して終了します

絵のファイル: %1
チョークの音: 起動したときの作業フォルダーの start0.wav、なければ絵のファイルと同じフォルダーの start0.wav
黒板の保存先: %2
</source>
        <translation>Usage: krelvo [--fullscreen] [--help | --version]

Krelvo is a school blackboard to write on with chalk. Pick a chalk or the eraser in the tray
below the board, write or rub with the left button, and smudge with a finger with the right
button. The menu button at the bottom right erases all, writes the date, opens and saves
boards, and exports the board as a BMP file.

  --fullscreen  show the board on the whole screen (Esc goes back to the window, F11 switches)
  --help        show this help and quit
  --version     show the version and quit

Pictures: %1
Chalk sound: start0.wav in the folder Krelvo was started in, else start0.wav beside the pictures
Boards are kept in: %2
</translation>
    </message>
    <message>
        <source>krelvo: 不明なオプション「%1」です。使い方は krelvo --help で表示されます。</source>
        <translation>krelvo: unknown option &quot;%1&quot;. krelvo --help shows how to use Krelvo.</translation>
    </message>
    <message>
        <source>krelvo: 画面に接続できません。X11 か Wayland のデスクトップの中で起動してください。</source>
        <translation>krelvo: cannot reach the screen. Start Krelvo inside an X11 or Wayland desktop.</translation>
    </message>
</context>
</TS>
