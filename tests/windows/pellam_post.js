// Creates Pellam's AsyncCtl by its ProgID, as a page's script does, posts to the server named by
// the first argument and prints what came back. The script host prints nothing when a script
// fails, so the test looks for this output.
var server = WScript.Arguments(0);
var ctl = new ActiveXObject("Pellam.AsyncCtl");
var before = ctl.ErrorMessage;
ctl.ServerName = server;
ctl.PostPage = "/dataup/BeginAttachmentTransaction.asp";
ctl.Secure = 0;
ctl.PostData = "Code:BEGINTRANS\t";
ctl.PerformPost();
var error = ctl.ErrorMessage;
var reply = "";
var length = ctl.ResultLength;
for (var i = 0; i < length; ++i) reply += String.fromCharCode(ctl.ResultData(i));
var first = ctl.ResultByte(0);
ctl.CleanUp();
WScript.Echo("Version " + ctl.Version + "|" + before + "|" + error + "|" +
             reply.replace(/\t/g, "<TAB>") + "|" + first + "|" + ctl.ResultLength + "|" +
             ctl.ErrorMessage + "|end");
