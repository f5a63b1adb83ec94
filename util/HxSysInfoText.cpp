// The interface-language choice, error texts and screen scale of HxSysInfo.h.
#include "util/HxSysInfo.h"

#include "platform/win/WinTime.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> g_japanese{0};  // 0 undecided, 1 Japanese, -1 other

// The locale environment's language: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty, as the C library chooses.
int LanguageFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return std::strncmp(v, "ja", 2) == 0 ? 1 : -1;
  }
  return -1;
}

struct ErrorText {
  int code;
  const char16_t* english;
  const char16_t* japanese;
};

// Our own texts for the Win32 codes the engine reports.
const ErrorText kErrorTexts[] = {
    {0, u"The operation completed successfully.", u"この操作は正常に終了しました。"},
    {1, u"Incorrect function.", u"ファンクションが間違っています。"},
    {2, u"The system cannot find the file specified.", u"指定されたファイルが見つかりません。"},
    {3, u"The system cannot find the path specified.", u"指定されたパスが見つかりません。"},
    {4, u"The system cannot open the file.", u"ファイルを開くことができません。"},
    {5, u"Access is denied.", u"アクセスが拒否されました。"},
    {6, u"The handle is invalid.", u"ハンドルが無効です。"},
    {8, u"Not enough memory resources are available to process this command.",
     u"このコマンドを実行するのに十分な記憶域がありません。"},
    {13, u"The data is invalid.", u"データが無効です。"},
    {14, u"Not enough memory resources are available to complete this operation.",
     u"この操作を完了するのに十分な記憶域がありません。"},
    {15, u"The system cannot find the drive specified.", u"指定されたドライブが見つかりません。"},
    {19, u"The media is write protected.", u"メディアは書き込み禁止になっています。"},
    {21, u"The device is not ready.", u"デバイスの準備ができていません。"},
    {32, u"The process cannot access the file because it is being used by another process.",
     u"プロセスはファイルにアクセスできません。別のプロセスが使用中です。"},
    {33, u"The process cannot access the file because another process has locked a portion of the file.",
     u"プロセスはファイルにアクセスできません。別のプロセスがファイルの一部をロックしています。"},
    {38, u"Reached the end of the file.", u"ファイルの終わりに達しました。"},
    {39, u"The disk is full.", u"ディスクがいっぱいです。"},
    {53, u"The network path was not found.", u"ネットワーク パスが見つかりません。"},
    {80, u"The file exists.", u"ファイルが存在します。"},
    {87, u"The parameter is incorrect.", u"パラメーターが間違っています。"},
    {112, u"There is not enough space on the disk.", u"ディスクに十分な空き領域がありません。"},
    {122, u"The data area passed to a system call is too small.",
     u"システム コールに渡されるデータ領域が小さすぎます。"},
    {123, u"The filename, directory name, or volume label syntax is incorrect.",
     u"ファイル名、ディレクトリ名、またはボリューム ラベルの構文が間違っています。"},
    {145, u"The directory is not empty.", u"ディレクトリが空ではありません。"},
    {161, u"The specified path is invalid.", u"指定されたパスは無効です。"},
    {183, u"Cannot create a file when that file already exists.", u"既に存在するファイルを作成することはできません。"},
    {206, u"The filename or extension is too long.", u"ファイル名または拡張子が長すぎます。"},
    {234, u"More data is available.", u"データがさらにあります。"},
    {259, u"No more data is available.", u"データはこれ以上ありません。"},
    {267, u"The directory name is invalid.", u"ディレクトリ名が無効です。"},
    {1223, u"The operation was canceled by the user.", u"操作はユーザーによって取り消されました。"},
    {1460, u"This operation returned because the timeout period expired.",
     u"タイムアウト期間が経過したため、この操作は終了しました。"},
    {10060, u"The connection attempt failed because the other party did not respond in time.",
     u"接続先が一定の時間内に応答しなかったため、接続できませんでした。"},
    {10061, u"No connection could be made because the target machine actively refused it.",
     u"対象のコンピューターによって拒否されたため、接続できませんでした。"},
    {12002, u"The operation timed out", u"操作がタイムアウトしました"},
    {12007, u"The server name or address could not be resolved", u"サーバー名またはアドレスは解決されませんでした"},
    {12029, u"A connection with the server could not be established", u"サーバーとの接続を確立できませんでした"},
};

// The reference screen: a server has none, so 96 pixels per inch.
constexpr int kScreenDpi = 96;

}  // namespace

int HxIsJapanese() {
  int v = g_japanese.load();
  if (v == 0) {
    v = LanguageFromEnvironment();
    g_japanese.store(v);
  }
  return v == 1 ? 1 : 0;
}

int HxUseJapanese() { return HxIsJapanese(); }

int HxSetJapanese(int choice) {
  g_japanese.store(choice);
  return choice;
}

std::u16string HxLastErrorText(int code) {
  if (code == 0) code = static_cast<int>(GetLastError());
  bool japanese = HxIsJapanese() != 0;
  for (const auto& e : kErrorTexts)
    if (e.code == code) return std::u16string(japanese ? e.japanese : e.english) + u"\r\n";
  return {};
}

int HxScaleToDpi(int* values, int count) {
  if (!values) return 0;
  for (int i = 0; i < count; ++i) values[i] = values[i] * kScreenDpi / 96;
  return 1;
}

int HxScaleOneToDpi(int value) {
  HxScaleToDpi(&value, 1);
  return value;
}
