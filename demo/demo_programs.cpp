#include "demo/demo_programs.h"

#include <string>

#include "demo/demo_pictures.h"
#include "demo/demo_script.h"

namespace kve::demo {
namespace {

// Bitmaps.
constexpr std::int64_t kSky = 1;
constexpr std::int64_t kRoom = 2;
constexpr std::int64_t kCharacter = 3;
constexpr std::int64_t kFrame = 4;
constexpr std::int64_t kTrack = 5;
constexpr std::int64_t kKnobBitmap = 6;

// Variables outside what a save slot holds.
constexpr std::int64_t kTitleWindow = kScratch + 4;
constexpr std::int64_t kRoomSprite = kScratch + 8;
constexpr std::int64_t kNoKeys = kScratch + 12;
constexpr std::int64_t kChoosing = kScratch + 16;  // 1 while the choice waits
constexpr std::int64_t kAnswer = kScratch + 20;
constexpr std::int64_t kItemTexts = kScratch + 24;   // two pointers
constexpr std::int64_t kDecideKeys = kScratch + 32;  // three words, 0-terminated
constexpr std::int64_t kFound = kScratch + 44;
constexpr std::int64_t kPartList = kScratch + 48;  // four pointers, 0-terminated
constexpr std::int64_t kRain = kScratch + 0x50;
constexpr std::int64_t kSettingsWindow = kScratch + 0x54;
constexpr std::int64_t kTrackSprite = kScratch + 0x58;
constexpr std::int64_t kKnobSprite = kScratch + 0x5C;
constexpr std::int64_t kKnob = kScratch + 0x60;
constexpr std::int64_t kKnobX = kScratch + 0x64;
constexpr std::int64_t kKnobY = kScratch + 0x68;
constexpr std::int64_t kDeadline = kScratch + 0x6C;
constexpr std::int64_t kEffector = kScratch + 0x70;
constexpr std::int64_t kFolderText = kScratch + 0x100;
constexpr std::int64_t kTargetText = kScratch + 0x200;
// What a save slot holds: the scene to bring back on a load.
constexpr std::int64_t kLine = kSaved;  // the message shown
constexpr std::int64_t kCharacterSprite = kSaved + 4;
constexpr std::int64_t kMessageWindow = kSaved + 8;
constexpr std::int64_t kBackground = kSaved + 12;
constexpr std::int64_t kCharacterX = kSaved + 16;
constexpr std::int64_t kCharacterY = kSaved + 20;

constexpr std::int64_t kFrameRate = 60;
constexpr std::int64_t kWhite = 0xFFFFFF;
constexpr std::int64_t kGothic = 0;  // the engine's first face: MS Gothic, drawn with IPAGothic
constexpr std::int64_t kMincho = 1;  // MS Mincho, drawn with IPAMincho
constexpr std::int64_t kMessageAdvanceMs = 4000;
constexpr std::int64_t kCharacterTargetX = 300;
constexpr std::int64_t kCharacterTargetY = 214;
constexpr std::int64_t kSlot = 1;
// Without an answer the choice takes its first item after this long.
constexpr std::int64_t kChoiceWaitMs = 6000;
constexpr std::int64_t kEnterKey = 13;
constexpr std::int64_t kExtraButton = 5;  // the first extra mouse button
constexpr std::int64_t kDecideAction = 0x100;
constexpr std::int64_t kProgramFilesFolder = 4;
constexpr std::int64_t kRainSeed = 68;
constexpr std::int64_t kRainDrops = 24;           // new drops each stage
constexpr std::int64_t kRainColour = 0xC0B8D0E8;  // alpha, red, green, blue
// The settings screen: the volume knob's track and its place; the knob's value is the volume.
constexpr std::int64_t kFullVolume = 128;
constexpr std::int64_t kSettingsTop = 225;
constexpr std::int64_t kTrackX = 328;
constexpr std::int64_t kTrackY = 310;
constexpr std::int64_t kKnobWidth = 16;
constexpr std::int64_t kKnobHeight = 32;
constexpr std::int64_t kSettingsMs = 4000;
constexpr std::int64_t kEndAngle = 8 << 16;  // degrees, 16.16
constexpr std::int64_t kEndScale = 0xC000;   // 16.16
constexpr std::int64_t kEndMs = 3000;

// Whether backgrounds are stretched to the screen (for the benchmark's larger screens).
bool stretched_backgrounds = false;

// The bitmap on top of the stack becomes the background: as it is, or stretched from the
// pictures' size to the screen's.
void SetBackground(DemoScript& s) {
  if (stretched_backgrounds) {
    s.Values({0, 0, kScreenWidth, kScreenHeight}).Row(0x90, 0x48);
  } else {
    s.Row(0x90, 0x40);
  }
}

// Asks for the whole screen to be shown again at the next frame.
void Redraw(DemoScript& s) { s.Values({1}).Row(0x90, 0x00); }

// Waits up to ms milliseconds or for a click or a key.
void WaitOrInput(DemoScript& s, std::int64_t ms) { s.Values({ms, 1, 0}).Row(0x80, 0x5C).Discard(); }

void Click(DemoScript& s) { s.Values({0, 128, 64}).Row(0xA0, 0x24).Discard(); }

void LoadPicture(DemoScript& s, std::int64_t bitmap, const char* file) {
  s.Values({bitmap}).Text(kArchiveName).Text(file).Row(0x90, 0x10);
}

void SetFont(DemoScript& s, std::int64_t window, std::int64_t face, std::int64_t size) {
  s.Load(window).Values({face, size, 100, 0, 0, 1}).Row(0x91, 0x88);
}

void Print(DemoScript& s, std::int64_t window, const std::string& text) {
  s.Load(window).Text(text).Values({kWhite, 1, 1}).Row(0x91, 0x91);
}

// The message window shows one message in place of the last.
// It appears one character at a time with its ruby; a click or Enter shows the rest at once, and
// the next click (or the auto mode, after a few seconds) goes on.
void Say(DemoScript& s, const std::string& text) {
  s.Load(kMessageWindow).Row(0x92, 0x8E);
  s.Load(kMessageWindow).Text(text).Values({kWhite, 0, 1, 1, 1, 1, 1, 0}).Row(0x91, 0x90);
  s.Discard();
}

// A message, then the wait for the player (or a few seconds), then the click.
void Message(DemoScript& s, std::int64_t line, const std::string& text) {
  s.Values({line}).Store(kLine);
  Say(s, text);
  Click(s);
}

const char* const kLines[] = {
    "<r みなとまち>港町</r>の<r ゆうぐ>夕暮</r>れ。<r まど>窓</r>の<r そと>外</r>で、"
    "<r しおかぜ>潮風</r>がカーテンを<r ゆ>揺</r>らしている。",
    // The closing bracket falls at the start of the second line, where it may not stand.
    "「ただいま。<r きょう>今日</r>も<r ぎょせん>漁船</r>が<r みなと>港</r>に<r もど>戻</r>って"
    "きた。<r そら>空</r>がとてもきれい」と彼女は笑った。",
    "The lighthouse is already on. Shall we walk down to the harbour before it gets dark?",
    "<r よる>夜</r>の<r うみ>海</r>に、<r とうだい>灯台</r>の<r ひかり>光</r>がゆっくりと"
    "<r まわ>回</r>っている。",
};

// Shows the message of the saved line again.
void SayLine(DemoScript& s) {
  const tools::Label done = s.NewLabel();
  for (std::int64_t line = 0; line < static_cast<std::int64_t>(std::size(kLines)); ++line) {
    const tools::Label next = s.NewLabel();
    s.Load(kLine).Values({line});
    s.assembler().Emit("ne");
    s.assembler().Emit("branch_if_to", {std::int64_t{0}, next});
    Say(s, kLines[line]);
    s.Jump(done);
    s.Bind(next);
  }
  s.Bind(done);
}

// The opening movie from the archive over the whole screen, frame by frame until it has ended.
void PlayOpening(DemoScript& s) {
  s.Text(kArchiveName).Text("opening.avi").Values({0, 0, kScreenWidth, kScreenHeight});
  s.Row(0x92, 0xF0).Discard();
  const tools::Label frame = s.NewLabel();
  s.Bind(frame);
  s.Row(0x80, 0x5F);
  s.Row(0x90, 0xF2);
  s.assembler().Emit("branch_if_to", {std::int64_t{0}, frame});
  s.Row(0x90, 0xF1);
}

void EnterRoom(DemoScript& s) {
  // The room fades in over the sky as a sprite, then becomes the background.
  s.Row(0x90, 0x50).Store(kRoomSprite);
  s.Load(kRoomSprite).Values({0, 0, kRoom, 1, 256, 10}).Row(0x90, 0x56);
  s.Load(kRoomSprite).Values({0, 1200, kFrameRate, 0, 0}).Row(0x90, 0x20);
  s.Values({kRoom});
  SetBackground(s);
  s.Values({kRoom}).Store(kBackground);
  s.Load(kRoomSprite).Row(0x90, 0x51);
  // The character comes in from the left along a curve.
  s.Row(0x90, 0x50).Store(kCharacterSprite);
  s.Load(kCharacterSprite).Values({-240, kCharacterTargetY, kCharacter, 1, 0, 20});
  s.Row(0x90, 0x56);
  s.Load(kCharacterSprite)
      .Values({120, 150, kCharacterTargetX, kCharacterTargetY, 0, 0, 1400, kFrameRate, 0, 0, 0});
  s.Row(0x90, 0x24);
  s.Values({kCharacterTargetX}).Store(kCharacterX);
  s.Values({kCharacterTargetY}).Store(kCharacterY);
}

void OpenMessageWindow(DemoScript& s) {
  s.Values({kWindowWidth, kWindowHeight}).Row(0x90, 0x80).Store(kMessageWindow);
  s.Load(kMessageWindow).Values({1}).Row(0x92, 0x88);
  s.Load(kMessageWindow).Values({0, 0, kFrame, 128, 0}).Row(0x92, 0x89);
  SetFont(s, kMessageWindow, kGothic, 24);
  // Messages appear one character every 40 ms and go on by themselves after a few seconds.
  s.Values({40}).Row(0x90, 0x94);
  s.Values({1, kMessageAdvanceMs}).Row(0x90, 0x97);
  s.Load(kMessageWindow).Values({30, 24, kWindowWidth - 60, kWindowHeight - 44});
  s.Row(0x90, 0x88);
  s.Load(kMessageWindow).Values({20, kScreenHeight - kWindowHeight - 16, 0, 0, 0, 30});
  s.Row(0x90, 0x85);
  s.Load(kMessageWindow).Values({1}).Row(0x90, 0x84);
  s.Load(kMessageWindow).Values({1}).Row(0x92, 0x8C);
}

// Saves the scene into the slot, lets time pass in another scene, and loads the slot: the
// scene comes back from what the slot held.
void SaveAndLoad(DemoScript& s) {
  s.Values({kSlot}).Text("港町の夕暮れ").Row(0x80, 0x78);
  Say(s, "（ここまでをスロット１にセーブしました）");
  Click(s);

  s.Load(kCharacterSprite).Values({0}).Row(0x90, 0x54);
  s.Values({kSky});
  SetBackground(s);
  s.Values({kSky}).Store(kBackground);
  s.Values({-1}).Store(kLine);
  Say(s, "……そして時間がたった。スロット１をロードします。");
  Click(s);

  s.Values({kSlot}).Row(0x80, 0x79).Discard();
  s.Load(kBackground);
  SetBackground(s);
  s.Load(kCharacterSprite).Load(kCharacterX).Load(kCharacterY).Row(0x90, 0x33);
  s.Load(kCharacterSprite).Values({1}).Row(0x90, 0x54);
  SayLine(s);
  Click(s);
}

const char* const kItems[] = {"「ええ、港まで歩きましょう」", "「ここで灯台を眺めていよう」"};
const char* const kAnswers[] = {
    "ふたりは<r さか>坂</r>を<r くだ>下</r>って<r みなと>港</r>へ<r ある>歩</r>いた。"
    "<r なみ>波</r>の<r おと>音</r>が<r ちか>近</r>づいてくる。",
    "ふたりは<r まど>窓</r>ぎわに<r すわ>座</r>って、<r くら>暗</r>くなっていく<r うみ>海</r>を"
    "<r なが>眺</r>めた。",
};

// The keys of the decide action: Enter, and the extra button while the choice waits.
void SetDecideKeys(DemoScript& s, bool with_extra_button) {
  s.Values({kEnterKey}).Store(kDecideKeys);
  s.Values({with_extra_button ? kExtraButton : 0, 0}).Store(kDecideKeys + 8).Store(kDecideKeys + 4);
  s.Values({kDecideAction, kDecideKeys}).Row(0x80, 0x1B);
}

// The choice has no time-out of its own, and a script can press only mouse buttons: so a child
// thread decides for an absent player. After a while, if the choice still waits, it presses the
// extra button, which the decide action answers while the choice waits.
void StartChoiceTimer(DemoScript& s) {
  const tools::Label timer = s.NewLabel();
  const tools::Label started = s.NewLabel();
  // 64 evaluation words; 256 bytes each of code and stack room.
  s.Values({64, 0x100, 0x100});
  s.assembler().Emit("push_code_offset", {timer});
  s.Row(0x81, 0x44).Discard();
  s.Jump(started);

  const tools::Label end = s.NewLabel();
  s.Bind(timer);
  s.Values({kChoiceWaitMs, 0, 0}).Row(0x80, 0x5C).Discard();
  s.JumpIfEqual(kChoosing, 0, end);
  s.Values({kExtraButton}).Row(0x81, 0x1E).Discard();
  s.Bind(end);
  s.assembler().Emit("ret");
  s.Bind(started);
}

// Two answers in the message window; the next message is the one for the answer.
void Choose(DemoScript& s) {
  for (std::size_t i = 0; i < std::size(kItems); ++i) {
    s.Text(kItems[i]).Store(kItemTexts + 4 * static_cast<std::int64_t>(i));
  }
  SetDecideKeys(s, true);
  s.Values({1}).Store(kChoosing);
  StartChoiceTimer(s);
  s.Load(kMessageWindow)
      .Values({static_cast<std::int64_t>(std::size(kItems)), kItemTexts, 1, 0, kWhite, 0, 0});
  s.Row(0x90, 0xA0);
  s.Store(kAnswer).Discard();
  s.Values({0}).Store(kChoosing);
  SetDecideKeys(s, false);
  Click(s);

  const tools::Label second = s.NewLabel();
  const tools::Label done = s.NewLabel();
  s.JumpIfEqual(kAnswer, 1, second);
  Say(s, kAnswers[0]);
  s.Jump(done);
  s.Bind(second);
  Say(s, kAnswers[1]);
  s.Bind(done);
  Click(s);
}

// On the installation medium (the setup launcher lies beside the archive) the launcher installs
// the game into the user's program folder, registered with its uninstaller and two save slots,
// and makes its desktop entries; then it ends. The names are those the uninstaller is built for:
// it removes the entries and registry keys of the company Quorvane's product Brindlecove.
void Install(DemoScript& s) {
  s.Values({kFolderText, kProgramFilesFolder}).Row(0x80, 0x3A).Discard();
  s.Values({kTargetText, kFolderText}).Text("\\Quorvane\\Brindlecove");
  s.assembler().Emit("concat_strings");
  const char* const parts[] = {kArchiveName, "kve", "TNZC", "KVE.hvl"};
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    s.Text(parts[i]).Store(kPartList + 4 * static_cast<std::int64_t>(i));
  }
  s.Values({0}).Store(kPartList + 4 * static_cast<std::int64_t>(std::size(parts)));
  // No folders of its own, no discs; two save slots with the default names; no Cancel button.
  s.Values({kTargetText, 0, kPartList, 0, 0, 0, 0, 2, 0});
  s.Text("Quorvane").Text("Brindlecove").Text("uninstaller").Values({0, 0}).Row(0x81, 0xF2);
  s.Store(kFound);
  const tools::Label installed = s.NewLabel();
  const tools::Label done = s.NewLabel();
  s.JumpIfEqual(kFound, 0, installed);
  s.Jump(done);
  s.Bind(installed);
  // The game in the programs menu and on the desktop, the uninstaller beside it in the menu.
  s.Values({kTargetText})
      .Text("kve")
      .Text("Brindlecove")
      .Text("uninstaller")
      .Text("Uninstall Brindlecove");
  s.Text("Quorvane\\Brindlecove").Values({1, 1}).Row(0x80, 0xF3).Discard();
  s.Bind(done);
}

// At a demo stand (a file "loop" beside the archive) the demo starts again from its title once
// it ended, with the engine's state reset as at its start.
void PlayAgainAtAStand(DemoScript& s) {
  const tools::Label end = s.NewLabel();
  s.Values({0}).Text("loop").Row(0x80, 0x34).Store(kFound);
  s.JumpIfEqual(kFound, 0, end);
  s.Values({kFolderText, 0}).Row(0x80, 0x3D).Discard();
  s.Values({kFolderText}).Text("launcher._vk").Row(0x80, 0x6B);
  s.Bind(end);
}

// Rain falls over the harbour at night, in front of the room and the character, behind the
// message window. Its drops are placed by the main thread's random sequence, seeded here.
void StartRain(DemoScript& s) {
  s.Values({kRainSeed}).Row(0x80, 0x00);
  s.Values({kScreenWidth, kScreenHeight}).Row(0xC0, 0x40).Store(kRain);
  // Seen from the origin, drops between depths 400 and 600 over x and y of 2400 and 1600 either
  // way fill the screen.
  s.Load(kRain).Values({-2400, -1600, 400, 2400, 1600, 600}).Row(0xC0, 0x46);
  s.Load(kRain).Values({0, 0, 0}).Row(0xC0, 0x4C);
  s.Load(kRain).Values({0, 0, 1800}).Row(0xC0, 0x4D);
  s.Load(kRain).Values({kRainDrops}).Row(0xC0, 0x4A);
  s.Load(kRain).Values({kRainColour}).Row(0xC0, 0x49);
  s.Load(kRain).Values({0, 0, 0, 0, 25}).Row(0xC0, 0x45);
  s.Load(kRain).Values({1}).Row(0xC0, 0x44);
  s.Values({1, kFrameRate}).Row(0xC0, 0x4F);
  s.Load(kRain).Values({0}).Row(0xC0, 0x42);
}

// The rain stops for a small settings screen: a knob on a track sets the music's volume (its
// value, 0 at the left end to 128 at the right), read every frame for a few seconds.
void Settings(DemoScript& s) {
  s.Load(kRain).Row(0xC0, 0x41);
  s.Load(kMessageWindow).Values({0}).Row(0x90, 0x84);
  s.Values({kWindowWidth, kWindowHeight}).Row(0x90, 0x80).Store(kSettingsWindow);
  s.Load(kSettingsWindow).Values({1}).Row(0x92, 0x88);
  s.Load(kSettingsWindow).Values({0, 0, kFrame, 128, 0}).Row(0x92, 0x89);
  s.Load(kSettingsWindow).Values({0, 0, kWindowWidth, kWindowHeight}).Row(0x90, 0x88);
  s.Load(kSettingsWindow).Values({20, kSettingsTop, 0, 0, 0, 30}).Row(0x90, 0x85);
  s.Load(kSettingsWindow).Values({1}).Row(0x90, 0x84);
  s.Load(kSettingsWindow).Values({1}).Row(0x92, 0x8C);
  SetFont(s, kSettingsWindow, kGothic, 22);
  s.Load(kSettingsWindow).Values({250, 30}).Row(0x91, 0x8C);
  Print(s, kSettingsWindow, "音楽の音量　Music volume");

  s.Values({kTrack, kFullVolume + kKnobWidth, 8, 1}).Row(0x90, 0x11);
  s.Values({kTrack, 0x203040}).Row(0x90, 0x13);
  s.Row(0x90, 0x50).Store(kTrackSprite);
  s.Load(kTrackSprite).Values({kTrackX, kTrackY + 12, kTrack, 0, 0, 40}).Row(0x90, 0x56);
  s.Load(kTrackSprite).Values({1}).Row(0x90, 0x54);
  s.Values({kKnobBitmap, kKnobWidth, kKnobHeight, 1}).Row(0x90, 0x11);
  s.Values({kKnobBitmap, 0xE8B040}).Row(0x90, 0x13);
  s.Row(0x90, 0x50).Store(kKnobSprite);
  s.Load(kKnobSprite).Values({kTrackX, kTrackY, kKnobBitmap, 0, 0, 41}).Row(0x90, 0x56);
  s.Load(kKnobSprite).Values({1}).Row(0x90, 0x54);
  s.Load(kKnobSprite).Row(0x90, 0xD0).Store(kKnob);
  s.Load(kKnob).Values({kTrackX, kTrackY}).Row(0x90, 0xD5);
  s.Load(kKnob).Values({kFullVolume + kKnobWidth, kKnobHeight}).Row(0x90, 0xD9);
  s.Load(kKnob).Values({kFullVolume, 0}).Row(0x90, 0xD6);
  s.Load(kKnob).Values({1}).Row(0x90, 0xD4);

  // Until a time of the engine's clock, not a count of frames: frames go on while it stands.
  const tools::Label frame = s.NewLabel();
  s.Row(0x80, 0x04);
  s.assembler().Emit("add_imm", {kSettingsMs});
  s.Store(kDeadline);
  s.Bind(frame);
  s.Row(0x80, 0x5F);
  s.Load(kKnob).Row(0x90, 0xD7).Store(kKnobY).Store(kKnobX);
  s.Values({0}).Load(kKnobX).Row(0xA0, 0x1C);
  s.Row(0x80, 0x04).Load(kDeadline);
  s.assembler().Emit("lt");
  s.assembler().Emit("branch_if_to", {std::int64_t{0}, frame});

  s.Load(kKnob).Row(0x90, 0xD1);
  s.Load(kKnobSprite).Row(0x90, 0x51);
  s.Load(kTrackSprite).Row(0x90, 0x51);
  s.Load(kSettingsWindow).Values({0}).Row(0x90, 0x84);
}

// The last screen: the scene drawn through a stretch effector, which turns it and makes it
// smaller about the screen's centre as its level rises, held a few seconds before the game ends.
void TheEnd(DemoScript& s) {
  s.Row(0x91, 0x60).Store(kEffector);
  s.Load(kEffector)
      .Values({(kScreenWidth / 2) << 16, (kScreenHeight / 2) << 16, kEndAngle, kEndScale, kEndScale,
               1, 0, 100})
      .Row(0x91, 0x68);
  s.Load(kEffector).Values({1}).Row(0x91, 0x64);
  s.Load(kEffector).Values({256, 1500, kFrameRate, 0, 0}).Row(0x90, 0x20);
  WaitOrInput(s, kEndMs);
}

}  // namespace

void StretchBackgrounds(bool on) { stretched_backgrounds = on; }

std::vector<std::uint8_t> LauncherProgram() {
  DemoScript s;
  const tools::Label play = s.NewLabel();
  s.Values({0}).Text("setup").Row(0x80, 0x34).Store(kFound);
  s.JumpIfEqual(kFound, 0, play);
  Install(s);
  s.assembler().Emit("ret");
  s.Bind(play);

  s.Values({kFrameRate}).Row(0x90, 0x02);
  // Alt+Enter switches between the window and the full screen (no further keys: the list at
  // kNoKeys is empty).
  s.Values({1, kNoKeys}).Row(0x80, 0x62);
  LoadPicture(s, kSky, "sky.cbg");
  LoadPicture(s, kRoom, "room.bmp");
  LoadPicture(s, kCharacter, "character.raw");
  LoadPicture(s, kFrame, "frame.cbg");
  s.Values({kSky});
  SetBackground(s);
  s.Values({1, 1}).Row(0x90, 0x4C);
  s.Values({1, 0}).Row(0x90, 0x0C);  // windows are shown
  // The music loops under everything; the click is ready.
  s.Values({0}).Text(kArchiveName).Text("bgm.kx").Values({128, 64}).Row(0xA0, 0x11);
  s.Values({0, 1}).Row(0xA0, 0x14);
  s.Values({0}).Text(kArchiveName).Text("click.kx").Row(0xA0, 0x20);

  // The title.
  s.Values({kScreenWidth, 240}).Row(0x90, 0x80).Store(kTitleWindow);
  s.Load(kTitleWindow).Values({0, 0, kScreenWidth, 240}).Row(0x90, 0x88);
  s.Load(kTitleWindow).Values({0, 120, 0, 0, 0, 30}).Row(0x90, 0x85);
  s.Load(kTitleWindow).Values({1}).Row(0x90, 0x84);
  s.Load(kTitleWindow).Values({1}).Row(0x92, 0x8C);
  SetFont(s, kTitleWindow, kMincho, 64);
  s.Load(kTitleWindow).Values({208, 30}).Row(0x91, 0x8C);
  Print(s, kTitleWindow, "港町の夕暮れ");
  SetFont(s, kTitleWindow, kGothic, 22);
  s.Load(kTitleWindow).Values({290, 170}).Row(0x91, 0x8C);
  Print(s, kTitleWindow, "Click or press a key");
  Redraw(s);
  // The main window starts hidden: it appears once the title is ready to be seen.
  s.Values({1}).Row(0x80, 0x64);
  WaitOrInput(s, 8000);
  Click(s);
  s.Load(kTitleWindow).Values({0}).Row(0x90, 0x84);

  s.Values({0}).Text(kArchiveName).Text("scene._vk");
  s.assembler().Emit("register_user").Emit("call_user", {std::int64_t{0}});
  PlayAgainAtAStand(s);
  return s.Image();
}

std::vector<std::uint8_t> SceneProgram() {
  DemoScript s;
  PlayOpening(s);
  EnterRoom(s);
  // The screen shakes once as the door slams behind her.
  s.Values({2, 10, 10, 3, 50, kFrameRate, 0}).Row(0xB0, 0x08);
  OpenMessageWindow(s);
  Message(s, 0, kLines[0]);
  Message(s, 1, kLines[1]);
  SaveAndLoad(s);
  Message(s, 2, kLines[2]);
  Choose(s);
  // Night falls with rain; the last message stays on screen, fully drawn, a moment.
  StartRain(s);
  s.Values({3}).Store(kLine);
  Say(s, kLines[3]);
  Click(s);
  Settings(s);
  TheEnd(s);
  return s.Image();
}

}  // namespace kve::demo
