// The built-in default table: every setting with its default, every
// user-visible text and every setting comment, in tree order. Each group
// line stands before its members, since applying a line never creates the
// groups above the last segment.
#include "config/k_default_settings.h"

namespace KDefaultSettings {

namespace {

// Each entry reads "path:Type=value". The path's segments are split by single backslashes (the
// source writes each as "\\"), and the type here is Int or String. A path ending in a backslash
// with nothing after ":" or "=" is a group line. Literals placed side by side join into one entry,
// so a long comment split over several lines is still a single string. In the comment texts, "\\n"
// puts a backslash and an "n" into the value, not a newline character. Many comments repeat the
// default of their setting, so a changed default also needs its text under
// Strings\Registry\Comments. The final nullptr ends the table and must stay last.
const char16_t* const kTable[] = {
    u"General\\:=",
    u"Display\\:=",
    u"Layout\\:=",
    u"Sources\\:=",
    u"SerialPort\\:=",
    u"Output\\:=",
    u"Language\\:=",
    u"General\\Unlock:String=",
    u"General\\MainWindow\\:=",
    u"General\\MainWindow\\Left:Int=10",
    u"General\\MainWindow\\Top:Int=10",
    u"General\\MainWindow\\Width:Int=-1",
    u"General\\MainWindow\\Height:Int=-1",
    u"General\\MainWindow\\Maximized:Int=1",
    u"General\\LogSize:Int=10485760",
    u"Display\\Monitor:Int=0",
    u"Display\\Left:Int=0",
    u"Display\\Top:Int=0",
    u"Display\\Width:Int=640",
    u"Display\\Height:Int=480",
    u"Display\\AlwaysOnTop:Int=0",
    u"Display\\Screens:Int=1",
    u"Display\\Rotate:Int=0",
    u"Display\\DrawText:Int=1",
    u"Display\\CacheSize:Int=1048576",
    u"Display\\MinAnimDelay:Int=30",
    u"Display\\GIFUseBg:Int=0",
    u"Display\\LogoCorner:Int=2",
    u"Display\\Optimize:Int=0",
    u"Display\\AntiAlias\\:=",
    u"Display\\AntiAlias\\Enable:Int=75",
    u"Display\\AntiAlias\\BGLight:Int=128",
    u"Display\\Scroll\\:=",
    u"Display\\Scroll\\Mode:Int=0",
    u"Display\\Scroll\\Start:Int=500",
    u"Display\\Scroll\\Delay:Int=34",
    u"Display\\Scroll\\Reset:Int=0",
    u"Display\\Scroll\\Step:Int=1",
    u"Display\\Colors\\:=",
    u"Display\\Colors\\1:String=255,255,255",
    u"Display\\Colors\\2:String=192,192,192",
    u"Display\\Colors\\3:String=128,128,128",
    u"Display\\Colors\\4:String=0,0,0",
    u"Display\\Colors\\5:String=255,0,0",
    u"Display\\Colors\\6:String=0,255,0",
    u"Display\\Colors\\7:String=0,0,255",
    u"Display\\Colors\\8:String=0,255,255",
    u"Display\\Colors\\9:String=255,0,255",
    u"Display\\Colors\\10:String=255,255,0",
    u"Layout\\ScaleNumer:Int=3",
    u"Layout\\ScaleDenom:Int=4",
    u"Layout\\GridHoriz:Int=3",
    u"Layout\\GridVert:Int=3",
    u"Layout\\UndoLevels:Int=25",
    u"Layout\\ZOrderChange:Int=3",
    u"Layout\\RestoreOpen:Int=3",
    u"Layout\\AutoResize:Int=0",
    u"Layout\\FeedPicPaths:Int=0",
    u"Layout\\Preview:Int=0",
    u"Layout\\Open\\:=",
    u"Sources\\LayoutDrawDelay:Int=2000",
    u"Sources\\BufferSize:Int=2048",
    u"Sources\\DebugPort:String=0",
    u"Sources\\KeepAlive:Int=1",
    u"Sources\\Fields\\:=",
    u"Sources\\Fields\\BufferSize:Int=32767",
    u"SerialPort\\TypeMask:Int=-1",
    u"SerialPort\\Devices\\:=",
    u"Output\\Http\\:=",
    u"Output\\Http\\Port:Int=0",
    u"Output\\Http\\Address:String=",
    u"Output\\Http\\MaxFps:Int=25",
    u"Output\\Http\\Quality:Int=85",
    u"Output\\Http\\Token:String=",
    u"Language\\Choice:String=",
    u"Language\\Choices\\:=",
    u"Strings\\:=",
    u"Strings\\MenuBar\\:=",
    u"Strings\\MenuBar\\File\\:=",
    u"Strings\\MenuBar\\File\\Title:String=&File",
    u"Strings\\MenuBar\\File\\New:String=&New,N",
    u"Strings\\MenuBar\\File\\Open:String=&Open...,O",
    u"Strings\\MenuBar\\File\\CloseWindow:String=Close &window,W",
    u"Strings\\MenuBar\\File\\Save:String=&Save,S",
    u"Strings\\MenuBar\\File\\SaveAs:String=Save &as...",
    u"Strings\\MenuBar\\File\\MemorizeLayouts:String=&Memorize layouts",
    u"Strings\\MenuBar\\File\\NewProfile:String=Create profile...",
    u"Strings\\MenuBar\\File\\Options:String=Op&tions...",
    u"Strings\\MenuBar\\File\\Exit:String=Exit",
    u"Strings\\MenuBar\\File\\Lock:String=&Lock",
    u"Strings\\MenuBar\\Edit\\:=",
    u"Strings\\MenuBar\\Edit\\Title:String=&Edit",
    u"Strings\\MenuBar\\Edit\\Undo:String=&Undo,Z",
    u"Strings\\MenuBar\\Edit\\Redo:String=&Redo,Y",
    u"Strings\\MenuBar\\Edit\\Cut:String=Cu&t,X",
    u"Strings\\MenuBar\\Edit\\Copy:String=&Copy,C",
    u"Strings\\MenuBar\\Edit\\Paste:String=&Paste,V",
    u"Strings\\MenuBar\\Edit\\Clear:String=C&lear",
    u"Strings\\MenuBar\\Edit\\SelectAll:String=&Select all,A",
    u"Strings\\MenuBar\\Edit\\SelectNone:String=Select &none",
    u"Strings\\MenuBar\\Edit\\SelectInvert:String=&Invert selection",
    u"Strings\\MenuBar\\Layout\\:=",
    u"Strings\\MenuBar\\Layout\\Title:String=&Layout",
    u"Strings\\MenuBar\\Layout\\NewTextObj:String=New &text object,T",
    u"Strings\\MenuBar\\Layout\\NewBitmapObj:String=New &bitmap object,B",
    u"Strings\\MenuBar\\Layout\\NewVidDspObj:String=New video display",
    u"Strings\\MenuBar\\Layout\\DeleteObj:String=&Delete object(s)",
    u"Strings\\MenuBar\\Layout\\ObjProperties:String=&Edit object(s)...",
    u"Strings\\MenuBar\\Layout\\Resize:String=Resize...",
    u"Strings\\MenuBar\\Layout\\AlignVer:String=Align &vertical",
    u"Strings\\MenuBar\\Layout\\AlignHor:String=Align &horizontal",
    u"Strings\\MenuBar\\Layout\\MoveBack:String=Move to back",
    u"Strings\\MenuBar\\Layout\\MoveFront:String=Move to front",
    u"Strings\\MenuBar\\Layout\\Clear:String=&Clear,A+C",
    u"Strings\\MenuBar\\Layout\\Properties:String=&Properties...",
    u"Strings\\MenuBar\\Layout\\Preview:String=Pre&view",
    u"Strings\\MenuBar\\Window\\:=",
    u"Strings\\MenuBar\\Window\\Title:String=&Window",
    u"Strings\\MenuBar\\Window\\Cascade:String=&Cascade",
    u"Strings\\MenuBar\\Help\\:=",
    u"Strings\\MenuBar\\Help\\Title:String=&Help",
    u"Strings\\MenuBar\\Help\\About:String=&About...",
    u"Strings\\Options\\:=",
    u"Strings\\Options\\Title:String=Options",
    u"Strings\\Options\\General\\:=",
    u"Strings\\Options\\General\\Title:String=General",
    u"Strings\\Options\\General\\Profile:String=Profile:*",
    u"Strings\\Options\\General\\ProfileStd:String=<standard>",
    u"Strings\\Options\\General\\RestoreLayouts:String=Restore Layouts:",
    u"Strings\\Options\\General\\RLOff:String=Off",
    u"Strings\\Options\\General\\RLMemorized:String=Memorized",
    u"Strings\\Options\\General\\RLLeftOpen:String=Left open",
    u"Strings\\Options\\General\\Restart:String=*Changes to this setting take effect the next time "
    u"Telvane is run.",
    u"Strings\\Options\\Source\\:=",
    u"Strings\\Options\\Source\\Title:String=Sources",
    u"Strings\\Options\\Source\\ListName:String=Source",
    u"Strings\\Options\\Source\\ListStatus:String=Status",
    u"Strings\\Options\\Source\\New:String=New",
    u"Strings\\Options\\Source\\Delete:String=Delete",
    u"Strings\\Options\\Source\\NotLoaded:String=Not Loaded",
    u"Strings\\Options\\Source\\NotRunning:String=Not Running",
    u"Strings\\Options\\Source\\NotConnected:String=Not Connected",
    u"Strings\\Options\\Source\\Running:String=Running",
    u"Strings\\Options\\Source\\Stale:String=stale",
    u"Strings\\Options\\Source\\NoPacket:String=no packet yet",
    u"Strings\\Options\\Source\\BadChecksums:String=bad checksums",
    u"Strings\\Options\\Source\\Script:String=Script:",
    u"Strings\\Options\\Source\\Name:String=Name:",
    u"Strings\\Options\\Source\\CharMode:String=Code Set:",
    u"Strings\\Options\\Source\\SerialPort:String=Serial Port:",
    u"Strings\\Options\\Source\\DebugPort:String=Debug Port...",
    u"Strings\\Options\\Source\\DebugPortTitle:String=Debug Port",
    u"Strings\\Options\\Display\\:=",
    u"Strings\\Options\\Display\\Title:String=Display",
    u"Strings\\Options\\Display\\Location:String=Location:",
    u"Strings\\Options\\Display\\Monitor:String=Monitor",
    u"Strings\\Options\\Display\\Other:String=Other",
    u"Strings\\Options\\Display\\Left:String=Left",
    u"Strings\\Options\\Display\\Top:String=Top",
    u"Strings\\Options\\Display\\Width:String=Width",
    u"Strings\\Options\\Display\\Height:String=Height",
    u"Strings\\Options\\Display\\AlwaysOnTop:String=Always on top",
    u"Strings\\Options\\Display\\Rotate:String=Rotate:",
    u"Strings\\Options\\Display\\RotateOff:String=Off",
    u"Strings\\Options\\Display\\RotateLeft:String=Left",
    u"Strings\\Options\\Display\\RotateRight:String=Right",
    u"Strings\\Options\\Display\\LogoCorner:String=Quorvel Logo:",
    u"Strings\\Options\\Display\\LCUL:String=Upper left",
    u"Strings\\Options\\Display\\LCUR:String=Upper right",
    u"Strings\\Options\\Display\\LCLL:String=Lower left",
    u"Strings\\Options\\Display\\LCLR:String=Lower right",
    u"Strings\\Options\\Display\\DrawText:String=Text Handling:",
    u"Strings\\Options\\Display\\DTCharacters:String=Individual characters",
    u"Strings\\Options\\Display\\DTAuto:String=Auto",
    u"Strings\\Options\\Display\\DTString:String=Full string",
    u"Strings\\Options\\Display\\Scroll:String=Scrolling:",
    u"Strings\\Options\\Display\\ScrollModeOn:String=On",
    u"Strings\\Options\\Display\\ScrollModeOff:String=Off",
    u"Strings\\SerialPort\\:=",
    u"Strings\\SerialPort\\PortNone:String=<none>",
    u"Strings\\SerialPort\\PortLocal:String=COM",
    u"Strings\\SerialPort\\PortNetConnect:String=Network (connect)",
    u"Strings\\SerialPort\\PortNetListen:String=Network (listen)",
    u"Strings\\SerialPort\\PortNetUDP:String=Network (UDP)",
    u"Strings\\SerialPort\\Baud:String=Baud",
    u"Strings\\SerialPort\\DataBits:String=Data Bits",
    u"Strings\\SerialPort\\DataBits8:String=8",
    u"Strings\\SerialPort\\DataBits7:String=7",
    u"Strings\\SerialPort\\DataBits6:String=6",
    u"Strings\\SerialPort\\DataBits5:String=5",
    u"Strings\\SerialPort\\DataBits4:String=4",
    u"Strings\\SerialPort\\Parity:String=Parity",
    u"Strings\\SerialPort\\ParityNone:String=None",
    u"Strings\\SerialPort\\ParityOdd:String=Odd",
    u"Strings\\SerialPort\\ParityEven:String=Even",
    u"Strings\\SerialPort\\ParityMark:String=Mark",
    u"Strings\\SerialPort\\ParitySpace:String=Space",
    u"Strings\\SerialPort\\StopBits:String=Stop Bits",
    u"Strings\\SerialPort\\StopBitsOne:String=1.0",
    u"Strings\\SerialPort\\StopBitsOneFive:String=1.5",
    u"Strings\\SerialPort\\StopBitsTwo:String=2.0",
    u"Strings\\SerialPort\\RepeatPeriod:String=Refresh time",
    u"Strings\\SerialPort\\IPPort:String=Port",
    u"Strings\\SerialPort\\IPAddress:String=IP Address",
    u"Strings\\SerialPort\\Types\\:=",
    u"Strings\\SerialPort\\Types\\0:String=(Unknown)",
    u"Strings\\SerialPort\\Types\\1:String=(Serial Port)",
    u"Strings\\SerialPort\\Types\\2:String=(Parallel Port)",
    u"Strings\\SerialPort\\Types\\3:String=(RS422)",
    u"Strings\\SerialPort\\Types\\4:String=(RS423)",
    u"Strings\\SerialPort\\Types\\5:String=(RS449)",
    u"Strings\\SerialPort\\Types\\6:String=(Modem)",
    u"Strings\\SerialPort\\Types\\33:String=(Fax)",
    u"Strings\\SerialPort\\Types\\34:String=(Scanner)",
    u"Strings\\SerialPort\\Types\\256:String=(Network Bridge)",
    u"Strings\\SerialPort\\Types\\257:String=(LAT)",
    u"Strings\\SerialPort\\Types\\258:String=(TCP)",
    u"Strings\\SerialPort\\Types\\259:String=(X25)",
    u"Strings\\CharMode\\:=",
    u"Strings\\CharMode\\SingleByte:String=Single Byte",
    u"Strings\\CharMode\\Unicode:String=Unicode",
    u"Strings\\CharMode\\Native:String=Native",
    u"Strings\\OtherSettings\\:=",
    u"Strings\\OtherSettings\\Title:String=Other Settings",
    u"Strings\\OtherSettings\\Settings:String=Settings:",
    u"Strings\\OtherSettings\\New:String=New",
    u"Strings\\OtherSettings\\Delete:String=Delete",
    u"Strings\\OtherSettings\\Undelete:String=Undelete",
    u"Strings\\OtherSettings\\Name:String=Name:",
    u"Strings\\OtherSettings\\Type:String=Type:",
    u"Strings\\OtherSettings\\Value:String=Value:",
    u"Strings\\OtherSettings\\NewSetting:String=New Setting",
    u"Strings\\About\\:=",
    u"Strings\\About\\Title:String=About Telvane",
    u"Strings\\About\\Version:String=Version:",
    u"Strings\\About\\Released:String=Released:",
    u"Strings\\Time\\:=",
    u"Strings\\Time\\NegChr:String=-",
    u"Strings\\Time\\DayHourSep:String=:",
    u"Strings\\Time\\HourMinuteSep:String=:",
    u"Strings\\Time\\MinuteSecondSep:String=:",
    u"Strings\\Time\\SecondFracSep:String=.",
    u"Strings\\Colors\\:=",
    u"Strings\\Colors\\Background:String=Transparent",
    u"Strings\\Colors\\White:String=White",
    u"Strings\\Colors\\LightGray:String=Light Gray",
    u"Strings\\Colors\\DarkGray:String=Dark Gray",
    u"Strings\\Colors\\Black:String=Black",
    u"Strings\\Colors\\Red:String=Red",
    u"Strings\\Colors\\Green:String=Green",
    u"Strings\\Colors\\Blue:String=Blue",
    u"Strings\\Colors\\Cyan:String=Cyan",
    u"Strings\\Colors\\Magenta:String=Magenta",
    u"Strings\\Colors\\Yellow:String=Yellow",
    u"Strings\\Colors\\Custom:String=Custom",
    u"Strings\\Colors\\CustomR:String=R",
    u"Strings\\Colors\\CustomG:String=G",
    u"Strings\\Colors\\CustomB:String=B",
    u"Strings\\Layout\\:=",
    u"Strings\\Layout\\DefaultName:String=Untitled",
    u"Strings\\Layout\\Saving:String=Saving main file...",
    u"Strings\\Layout\\Dialog\\:=",
    u"Strings\\Layout\\Dialog\\Title:String=Layout Properties",
    u"Strings\\Layout\\Dialog\\Background:String=Background:",
    u"Strings\\Layout\\Dialog\\Source:String=Source:",
    u"Strings\\Layout\\Dialog\\SrcAny:String=Any source",
    u"Strings\\Layout\\Dialog\\SrcSelected:String=Selected sources:",
    u"Strings\\Layout\\ResizeDlg\\:=",
    u"Strings\\Layout\\ResizeDlg\\Title:String=Resize Layout",
    u"Strings\\Layout\\ResizeDlg\\Old:String=Old:",
    u"Strings\\Layout\\ResizeDlg\\New:String=New:",
    u"Strings\\Layout\\ResizeDlg\\Width:String=Width",
    u"Strings\\Layout\\ResizeDlg\\Height:String=Height",
    u"Strings\\Layout\\Object\\:=",
    u"Strings\\Layout\\Object\\Info\\:=",
    u"Strings\\Layout\\Object\\Info\\Static:String=STA",
    u"Strings\\Layout\\Object\\Info\\Dynamic:String=DYN",
    u"Strings\\Layout\\Object\\Info\\Trigger:String=TRG",
    u"Strings\\Layout\\Object\\Info\\Override:String=OVR",
    u"Strings\\Layout\\Object\\Info\\Text:String=TXT",
    u"Strings\\Layout\\Object\\Info\\Bitmap:String=BMP",
    u"Strings\\Layout\\Object\\Info\\VidDsp:String=VID",
    u"Strings\\Layout\\Object\\Dialog\\:=",
    u"Strings\\Layout\\Object\\Dialog\\Title:String=Object Properties",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\:=",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\BasicTab:String=Basic",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\Position:String=Position:",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\Horiz:String=Horiz.",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\Vert:String=Vert.",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\Size:String=Size:",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\Width:String=Width",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\Height:String=Height",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\Stretch:String=Stretch",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\KeepAspect:String=Keep aspect",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\Type:String=Type:",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\TypeStatic:String=Static",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\TypeDynamic:String=Dynamic",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\Source:String=Source:",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\SrcLayout:String=Layout default",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\SrcLocal:String=Local override",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\SrcAny:String=Any source",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\SrcSelected:String=Selected sources:",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\Field:String=Field:",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\Trigger:String=Trigger:",
    u"Strings\\Layout\\Object\\Dialog\\Basic\\TriggerTime:String=Time",
    u"Strings\\Layout\\Object\\Dialog\\Text\\:=",
    u"Strings\\Layout\\Object\\Dialog\\Text\\TextTab:String=Text",
    u"Strings\\Layout\\Object\\Dialog\\Text\\Font:String=Font:",
    u"Strings\\Layout\\Object\\Dialog\\Text\\FontInternal:String=<internal>",
    u"Strings\\Layout\\Object\\Dialog\\Text\\Size:String=Size:",
    u"Strings\\Layout\\Object\\Dialog\\Text\\Width:String=Width:",
    u"Strings\\Layout\\Object\\Dialog\\Text\\ShrinkToFit:String=Shrink to fit",
    u"Strings\\Layout\\Object\\Dialog\\Text\\FaceColor:String=Face:",
    u"Strings\\Layout\\Object\\Dialog\\Text\\BorderColor:String=Border:",
    u"Strings\\Layout\\Object\\Dialog\\Text\\ShadowColor:String=Shadow:",
    u"Strings\\Layout\\Object\\Dialog\\Text\\BackgroundColor:String=Background:",
    u"Strings\\Layout\\Object\\Dialog\\Text\\Justification:String=Justification:",
    u"Strings\\Layout\\Object\\Dialog\\Text\\JustLeft:String=Left",
    u"Strings\\Layout\\Object\\Dialog\\Text\\JustCenter:String=Center",
    u"Strings\\Layout\\Object\\Dialog\\Text\\JustRight:String=Right",
    u"Strings\\Layout\\Object\\Dialog\\Text\\NumLines:String=Lines:",
    u"Strings\\Layout\\Object\\Dialog\\Text\\LineSpace:String=Line space",
    u"Strings\\Layout\\Object\\Dialog\\Text\\Text:String=Text:",
    u"Strings\\Layout\\Object\\Dialog\\Bitmap\\:=",
    u"Strings\\Layout\\Object\\Dialog\\Bitmap\\BitmapTab:String=Bitmap",
    u"Strings\\Layout\\Object\\Dialog\\Bitmap\\File:String=Static File:",
    u"Strings\\Layout\\Object\\Dialog\\Bitmap\\Format:String=Dynamic File:",
    u"Strings\\Layout\\Object\\Dialog\\Bitmap\\Directory:String=Dynamic Dir.:",
    u"Strings\\Layout\\Object\\Dialog\\Bitmap\\Speed:String=Speed:",
    u"Strings\\Layout\\Object\\Dialog\\Bitmap\\Background:String=Draw black as transparent",
    u"Strings\\Layout\\Object\\Dialog\\VidDsp\\:=",
    u"Strings\\Layout\\Object\\Dialog\\VidDsp\\VidDspTab:String=Vid Dsp",
    u"Strings\\Layout\\Object\\Dialog\\VidDsp\\Rotate:String=Rotate:",
    u"Strings\\Layout\\Object\\Dialog\\VidDsp\\RotateOff:String=Off",
    u"Strings\\Layout\\Object\\Dialog\\VidDsp\\RotateLeft:String=Left",
    u"Strings\\Layout\\Object\\Dialog\\VidDsp\\RotateRight:String=Right",
    u"Strings\\Layout\\Object\\Dialog\\VidDsp\\Background:String=Draw black as transparent",
    u"Strings\\Layout\\Close\\:=",
    u"Strings\\Layout\\Close\\ExitTitle:String=Exit Telvane",
    u"Strings\\Layout\\Close\\ExitText:String=has changed. Save before exiting?",
    u"Strings\\Layout\\Close\\CloseTitle:String=Close Layout Window",
    u"Strings\\Layout\\Close\\CloseText:String=has changed. Save before closing?",
    u"Strings\\Layout\\Wind\\:=",
    u"Strings\\Layout\\Wind\\DefaultName:String=Wind",
    u"Strings\\Layout\\Wind\\Fields\\:=",
    u"Strings\\Layout\\Wind\\Fields\\Name:String=Wind",
    u"Strings\\Layout\\Wind\\Fields\\Reading:String=Reading",
    u"Strings\\Layout\\Wind\\Fields\\Units:String=Units",
    u"Strings\\Layout\\Wind\\Units\\:=",
    u"Strings\\Layout\\Wind\\Units\\MPH:String=MPH",
    u"Strings\\Layout\\Wind\\Units\\FPS:String=F/S",
    u"Strings\\Layout\\Wind\\Units\\MPS:String=M/S",
    u"Strings\\Layout\\Wind\\Units\\None:String=",
    u"Strings\\Sources\\:=",
    u"Strings\\Sources\\DefaultName:String=Source",
    u"Strings\\Menu\\:=",
    u"Strings\\Menu\\Shift:String=Shift",
    u"Strings\\Menu\\Ctrl:String=Ctrl",
    u"Strings\\Menu\\Alt:String=Alt",
    u"Strings\\Profile\\:=",
    u"Strings\\Profile\\NewProfile\\:=",
    u"Strings\\Profile\\NewProfile\\Title:String=Create Profile",
    u"Strings\\Profile\\NewProfile\\Name:String=Name:",
    u"Strings\\FileTypes\\:=",
    u"Strings\\FileTypes\\Layout:String=Telvane Layout",
    u"Strings\\FileTypes\\Postscript:String=Postscript File",
    u"Strings\\FileTypes\\Targa:String=Targa File",
    u"Strings\\Alerts\\:=",
    u"Strings\\Alerts\\Message:String=Message",
    u"Strings\\Alerts\\Error:String=Error",
    u"Strings\\Alerts\\OperationFailed:String=Operation failed",
    u"Strings\\Alerts\\CopyTitle:String=Copy",
    u"Strings\\Alerts\\CopyText:String=A copy of Telvane is already running.",
    u"Strings\\Alerts\\UserAborted:String=Operation aborted by user.",
    u"Strings\\Alerts\\InitError:String=Initialization Error",
    u"Strings\\Dialog\\:=",
    u"Strings\\Dialog\\Ok:String=Ok",
    u"Strings\\Dialog\\Yes:String=Yes",
    u"Strings\\Dialog\\Cancel:String=Cancel",
    u"Strings\\Dialog\\No:String=No",
    u"Strings\\Dialog\\Browse:String=Browse...",
    u"Strings\\Errors\\:=",
    u"Strings\\Errors\\1000:String=Operation failed",
    u"Strings\\Errors\\1001:String=Unhandled main loop exception",
    u"Strings\\Errors\\1002:String=Error initializing DDE server",
    u"Strings\\Errors\\1003:String=Error loading application resources",
    u"Strings\\Errors\\2000:String=Memory error",
    u"Strings\\Errors\\2001:String=Error allocating memory",
    u"Strings\\Errors\\3000:String=File error",
    u"Strings\\Errors\\3001:String=Error opening a file already open",
    u"Strings\\Errors\\3002:String=Error opening a file",
    u"Strings\\Errors\\3003:String=Error accessing a file",
    u"Strings\\Errors\\3004:String=Error reading from a file",
    u"Strings\\Errors\\3005:String=Error writing to a file",
    u"Strings\\Errors\\3006:String=Disk full",
    u"Strings\\Errors\\3007:String=Error closing a file",
    u"Strings\\Errors\\3008:String=Error deleting a file",
    u"Strings\\Errors\\3009:String=Incorrect file version",
    u"Strings\\Errors\\3010:String=Invalid file contents",
    u"Strings\\Errors\\4000:String=Printer error",
    u"Strings\\Errors\\4001:String=Printer not responding",
    u"Strings\\Errors\\5000:String=Serial communication error",
    u"Strings\\Errors\\5001:String=Serial communication receive error",
    u"Strings\\Errors\\5002:String=Serial communication receive timeout",
    u"Strings\\Errors\\5003:String=Serial communication transmit error",
    u"Strings\\Errors\\5004:String=Serial communication transmit busy",
    u"Strings\\Errors\\6000:String=Configuration file error",
    u"Strings\\Errors\\6001:String=Error loading the configuration file",
    u"Strings\\Errors\\6002:String=Error saving the configuration file",
    u"Strings\\Registry\\:=",
    u"Strings\\Registry\\Comments\\:=",
    u"Strings\\Registry\\Comments\\General\\:=",
    u"Strings\\Registry\\Comments\\General\\Unlock:String=Non-empty string will activate File|Lock "
    u"feature. Entering the case-sensitive string is then required to enable user "
    u"action.\\n\\nDefault: Empty string",
    u"Strings\\Registry\\Comments\\General\\MainWindow\\:=",
    u"Strings\\Registry\\Comments\\General\\MainWindow\\Left:String=Refers to the distance from "
    u"the left of the screen that the main window will appear if not 'Maximized'.\\n\\nDefault: 10",
    u"Strings\\Registry\\Comments\\General\\MainWindow\\Top:String=Refers to the distance from the "
    u"top of the screen that the main window will appear if not 'Maximized'.\\n\\nDefault: 10",
    u"Strings\\Registry\\Comments\\General\\MainWindow\\Width:String=Refers to the width (in "
    u"pixels) of the main window if not 'Maximized'.\\n\\nDefault: -1 (full width)",
    u"Strings\\Registry\\Comments\\General\\MainWindow\\Height:String=Refers to the height (in "
    u"pixels) of the main window if not 'Maximized'.\\n\\nDefault: -1 (full width)",
    u"Strings\\Registry\\Comments\\General\\MainWindow\\Maximized:String=Refers to the state of "
    u"the main window.\\n\\n0=Restored Down 1=Maximized\\n\\nDefault: 1",
    u"Strings\\Registry\\Comments\\General\\LogSize:String=Size (bytes) at which the log file "
    u"is renamed with the extension \"log.1\" (replacing the older one) and a new log is "
    u"started.\\n\\nMinimum: 65536\\nDefault: 10485760",
    u"Strings\\Registry\\Comments\\Display\\:=",
    u"Strings\\Registry\\Comments\\Display\\Monitor:String=Defines the monitor to be used for the "
    u"display window.\\n\\n-1=Other (custom) coordinates\\n0=Main computer monitor\\n1+=Additional "
    u"monitors\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Display\\Left:String=Refers to the distance from the left of "
    u"the main screen that the display window will appear if Other monitor is "
    u"selected.\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Display\\Top:String=Refers to the distance from the top of the "
    u"main screen that the display window will appear if Other monitor is selected.\\n\\nDefault: "
    u"0",
    u"Strings\\Registry\\Comments\\Display\\Width:String=Refers to the width of the display window "
    u"if Other monitor is selected.\\n\\nDefault: 640",
    u"Strings\\Registry\\Comments\\Display\\Height:String=Refers to the height of the display "
    u"window if Other monitor is selected.\\n\\nDefault: 480",
    u"Strings\\Registry\\Comments\\Display\\AlwaysOnTop:String=If ON, diplay window will always be "
    u"on top of other windows.\\n\\n0=off 1=on\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Display\\Screens:String=Number of screens to divide the display "
    u"into.\\n\\nDefault: 1",
    u"Strings\\Registry\\Comments\\Display\\Rotate:String=Rotate the "
    u"layout.\\n\\n0=off\\n1=left\\n2=right\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Display\\DrawText:String=Draw text as a full string instead of "
    u"individual characters.\\n\\n0=Never 1=Auto 2=Always\\n\\nDefault: 1",
    u"Strings\\Registry\\Comments\\Display\\CacheSize:String=Size (bytes) of the display window "
    u"cache.\\n\\nDefault: 1048576",
    u"Strings\\Registry\\Comments\\Display\\MinAnimDelay:String=Minimum delay between frames for "
    u"GIF animations.\\n\\nMinimum: 10\\nDefault: 30",
    u"Strings\\Registry\\Comments\\Display\\GIFUseBg:String=Defines the background color for "
    u"GIFs.\\n\\n0=Black\\n1=GIF background color\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Display\\LogoCorner:String=0=Upper left  1=Upper "
    u"right\\n2=Lower left  3=Lower right",
    u"Strings\\Registry\\Comments\\Display\\Optimize:String=Add values to combine.\\n\\n1=No "
    u"delay\\n2=No slip\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Display\\AntiAlias\\:=",
    u"Strings\\Registry\\Comments\\Display\\AntiAlias\\Enable:String=Amount of anti-aliasing to "
    u"use when drawing fonts.\\n\\n0=disabled\\n1-100=percent enabled\\n\\nDefault: 75",
    u"Strings\\Registry\\Comments\\Display\\AntiAlias\\BGLight:String=When the border is set to "
    u"background, cutoff between light colors (blend to black) and dark colors (blend to "
    u"white).\\n\\n-1=disable\\n0=always light\\n1-255=dark/light cutoff\\n256=always "
    u"dark\\n\\nDefault: 128",
    u"Strings\\Registry\\Comments\\Display\\Scroll\\:=",
    u"Strings\\Registry\\Comments\\Display\\Scroll\\Mode:String=Scrolling mode.\\n\\n0=Off\\n1=On: "
    u"auto-select left based on rotation\\n2=Left\\n3=Right\\n4=Up\\n5=Down\\n\\nFor values 2-5, "
    u"set Reset=0 and Step=1.\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Display\\Scroll\\Start:String=Time (in ms) before scrolling "
    u"begins.\\n\\nDefault: 500",
    u"Strings\\Registry\\Comments\\Display\\Scroll\\Delay:String=Time (in ms) between each scroll "
    u"action.\\n\\nDefault: 34",
    u"Strings\\Registry\\Comments\\Display\\Scroll\\Reset:String=Reset scrolling when the display "
    u"updates.\\n\\n0=Off\\n1=On\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Display\\Scroll\\Step:String=Number of pixels to move in each "
    u"scroll action.  A negative value will scroll in the opposite direction.\\n\\nDefault: 1",
    u"Strings\\Registry\\Comments\\Display\\Colors\\:=",
    u"Strings\\Registry\\Comments\\Display\\Colors\\1:String=First color in combo box. Can be "
    u"modified to any color.\\n\\nDefault: 255,255,255 (White)",
    u"Strings\\Registry\\Comments\\Display\\Colors\\2:String=Second color in combo box. Can be "
    u"modified to any color.\\n\\nDefault: 192,192,192 (Light Gray)",
    u"Strings\\Registry\\Comments\\Display\\Colors\\3:String=Third color in combo box. Can be "
    u"modified to any color.\\n\\nDefault: 128,128,128 (Dark Gray)",
    u"Strings\\Registry\\Comments\\Display\\Colors\\4:String=Fourth color in combo box. Can be "
    u"modified to any color.\\n\\nDefault: 0,0,0 (Black)",
    u"Strings\\Registry\\Comments\\Display\\Colors\\5:String=Fifth color in combo box. Can be "
    u"modified to any color.\\n\\nDefault: 255,0,0 (Red)",
    u"Strings\\Registry\\Comments\\Display\\Colors\\6:String=Sixth color in combo box. Can be "
    u"modified to any color.\\n\\nDefault: 0,255,0 (Green)",
    u"Strings\\Registry\\Comments\\Display\\Colors\\7:String=Seventh color in combo box. Can be "
    u"modified to any color.\\n\\nDefault: 0,0,255 (Blue)",
    u"Strings\\Registry\\Comments\\Display\\Colors\\8:String=Eighth color in combo box. Can be "
    u"modified to any color.\\n\\nDefault: 0,255,255 (Cyan)",
    u"Strings\\Registry\\Comments\\Display\\Colors\\9:String=Ninth color in combo box. Can be "
    u"modified to any color.\\n\\nDefault: 255,0,255 (Magenta)",
    u"Strings\\Registry\\Comments\\Display\\Colors\\10:String=Tenth color in combo box. Can be "
    u"modified to any color.\\n\\nDefault: 255,255,0 (Yellow)",
    u"Strings\\Registry\\Comments\\Layout\\:=",
    u"Strings\\Registry\\Comments\\Layout\\ScaleNumer:String=Refers to the numerator value of the "
    u"proportion of the main screen for the layout window.\\n\\nDefault: 3 (3/4)",
    u"Strings\\Registry\\Comments\\Layout\\ScaleDenom:String=Refers to the denominator value of "
    u"the proportion of the main screen for the layout window.\\n\\nDefault: 4 (3/4)",
    u"Strings\\Registry\\Comments\\Layout\\GridHoriz:String=Refers to the number of pixels that "
    u"will allow objects to snap to grid horizontally.\\n\\nDefault: 3",
    u"Strings\\Registry\\Comments\\Layout\\GridVert:String=Refers to the number of pixels that "
    u"will allow objects to snap to grid vertically.\\n\\nDefault: 3",
    u"Strings\\Registry\\Comments\\Layout\\UndoLevels:String=Refers to the number of steps that "
    u"can be recovered by the undo function.\\n\\nDefault: 25",
    u"Strings\\Registry\\Comments\\Layout\\ZOrderChange:String=How layout objects are moved front "
    u"and back.\\n\\n0=Old both\\n1=New front\\n2=New back\\n3=New both\\n\\nDefault: 3",
    u"Strings\\Registry\\Comments\\Layout\\RestoreOpen:String=Refers to the layouts to open on "
    u"start up.\\n\\n0=None\\n1=Memorized\\n3=Left open\\n\\nDefault: 3",
    u"Strings\\Registry\\Comments\\Layout\\AutoResize:String=Automatically resize "
    u"layouts.\\n\\n0=Never\\n1=At start up\\n2=When opened\\n3=Always\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Layout\\FeedPicPaths:String=Allows picture names sent by a "
    u"data feed (dynamic pictures, video display images) to be absolute paths or to climb out of "
    u"their folder.\\n\\n0=Off 1=On\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Layout\\Preview:String=Shows the layout as the display draws "
    u"it under the object boxes of the layout windows.\\n\\n0=Off\\n1=On\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Sources\\:=",
    u"Strings\\Registry\\Comments\\Sources\\LayoutDrawDelay:String=Refers to time (ms) Telvane "
    u"waits to draw a new layout. If a data packet arrives before the delay expires, the layout is "
    u"drawn immediately.\\n\\nDefault: 2000",
    u"Strings\\Registry\\Comments\\Sources\\BufferSize:String=Refers to the buffer size (bytes) "
    u"used in the serial port or network socket object.\\n\\nDefault: 2048",
    u"Strings\\Registry\\Comments\\Sources\\DebugPort:String=Debug output port.\\n\\n0 = "
    u"Off\\n-2,<ip addr>,<port> = TCP Listen\\n-1,<ip addr>,<port> = TCP "
    u"Connect\\n1+,<baud>,<data>,<parity>,<stop>\\n\\nFor example:\\n-2,0.0.0.0,2099\\nTo listen "
    u"on port 2099\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Sources\\KeepAlive:String=Set TCP Keep "
    u"Alive.\\n\\n0=Off\\n1=On\\n\\nDefault: 1",
    u"Strings\\Registry\\Comments\\Sources\\Fields\\:=",
    u"Strings\\Registry\\Comments\\Sources\\Fields\\BufferSize:String=Refers to the buffer size "
    u"(bytes) used in the string that stores an entire packet before it is parsed into separate "
    u"fields.\\n\\nDefault: 32767",
    u"Strings\\Registry\\Comments\\Sources\\1\\:=",
    u"Strings\\Registry\\Comments\\Sources\\1\\Name:String=Source name.\\n\\nDefault: Source",
    u"Strings\\Registry\\Comments\\Sources\\1\\Script:String=Name of source script.\\n\\nDefault: "
    u"Chronvale.rss",
    u"Strings\\Registry\\Comments\\Sources\\1\\SerialPort:String=Port settings to be used by "
    u"Telvane:\\n<port #>,<baud rate>,<data bits>,<parity>,<stop bits>\\n\\nDefault: N/A",
    u"Strings\\Registry\\Comments\\Sources\\1\\CharMode:String=Refers to character type sent to "
    u"Telvane.\\n\\n0=Single byte 1=Unicode 2=Native\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Sources\\1\\StaleAfter:String=Refers to time (ms) "
    u"without a complete packet after which the source's feed counts as stale: the status bar "
    u"says so and the StaleTrigger is switched on in the layout on display, and off again with the "
    u"next packet.\\n\\n0=Off\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Sources\\1\\StaleTrigger:String=Name of the trigger "
    u"switched on while the source's feed is stale, so a layout can show that no data "
    u"arrives.\\n\\nDefault: empty (none)",
    u"Strings\\Registry\\Comments\\Sources\\1\\MqttBroker:String=MQTT broker that this source is "
    u"published through: <host>,<port>[,<user>,<password name>[,mqtts]]. Every block of received "
    u"bytes goes to <prefix>/<source name>/raw and every completed packet, as JSON with the retain "
    u"flag, to <prefix>/<source name>/<definition>. The password is the String setting of that "
    u"name in the group MqttPasswords of Sources; mqtts turns TLS on.\\n\\nDefault: empty (not "
    u"published)",
    u"Strings\\Registry\\Comments\\Sources\\1\\MqttPrefix:String=First topic levels of everything "
    u"this source publishes through MqttBroker.\\n\\nDefault: telvane",
    u"Strings\\Registry\\Comments\\Sources\\1\\MqttVenue:String=Venue name carried in every packet "
    u"message this source publishes, so displays fed from several venues can tell them "
    u"apart.\\n\\nDefault: empty",
    u"Strings\\Registry\\Comments\\SerialPort\\:=",
    u"Strings\\Registry\\Comments\\SerialPort\\TypeMask:String=Controls which COM ports are "
    u"seen.\\n\\n-1=All\\n\\nDefault: -1",
    u"Strings\\Registry\\Comments\\Output\\:=",
    u"Strings\\Registry\\Comments\\Output\\Http\\:=",
    u"Strings\\Registry\\Comments\\Output\\Http\\Port:String=TCP port on which the board is "
    u"served over HTTP: the page at /, the picture at /board.mjpeg and /board.png, the field "
    u"values "
    u"at /state.json and /events, and remote commands at /execute. Read at "
    u"start.\\n\\n0=Off\\n-1=Any free port (written to the log)\\n\\nDefault: 0",
    u"Strings\\Registry\\Comments\\Output\\Http\\Address:String=IP address the HTTP server "
    u"listens on; 0.0.0.0 for every network of the machine. Beyond this machine a command needs "
    u"the Token.\\n\\nDefault: empty (127.0.0.1)",
    u"Strings\\Registry\\Comments\\Output\\Http\\MaxFps:String=Refers to the most JPEG frames "
    u"a second sent to the clients of /board.mjpeg; a frame is made only when the display "
    u"changed.\\n\\n1 to 100\\n\\nDefault: 25",
    u"Strings\\Registry\\Comments\\Output\\Http\\Quality:String=JPEG quality of "
    u"/board.mjpeg.\\n\\n1 to 100\\n\\nDefault: 85",
    u"Strings\\Registry\\Comments\\Output\\Http\\Token:String=Token a remote command must "
    u"send in the header Authorization: Bearer <token>. Without one, commands are taken only when "
    u"the "
    u"server listens on 127.0.0.1.\\n\\nDefault: empty (none)",
    u"Strings\\Registry\\Comments\\Language\\:=",
    u"Strings\\Registry\\Comments\\Language\\Choice:String=Default: as per operating system",
    nullptr,
};

// Applied only when no profile was read; this catalogue has nothing for it.
const char16_t* const kFirstRunTable[] = {
    nullptr,
};

}  // namespace

// Returns the first element of the static array, which stays valid for the whole run. Callers get
// no length from it, so they walk until the nullptr entry or use Count().
const char16_t* const* Table() {
  return kTable;
}

// Divides the array's size by one element's size to get every slot, then subtracts one for the
// nullptr terminator. For example, two settings plus the terminator give 3 slots and a count of 2.
// Entries added before the terminator are counted without further change.
int Count() {
  return static_cast<int>(sizeof kTable / sizeof kTable[0]) - 1;
}

// The returned table holds only its terminator, so a walk over it stops at the first slot and
// applies nothing. Unlike Table(), it has no count function, and callers must stop at the nullptr.
const char16_t* const* FirstRunTable() {
  return kFirstRunTable;
}

}  // namespace KDefaultSettings
