// A page's script driving Brisken.exe through Wine's script host. An uncaught error prints nothing
// there and still ends with exit code 0: the test matches the whole line this prints at its end.
var io = new ActiveXObject("Brisken.IO");
var line = "Version " + io.Version;
io.Init();
line += "|Photos " + io.TheCountOf("Photos");
line += "|Estimates " + io.TheCountOf("Estimates");
// A file that is not there is no estimate.
line += "|ManualSelectEMS " + (io.ManualSelectEMS("C:\\no such folder\\12345.env") ? "True" : "False");
WScript.Echo(line + "|end");
