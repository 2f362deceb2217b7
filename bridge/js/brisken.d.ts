// Types for brisken.js, the page's side of the Brisken agent. docs/page-api.md has a worked example.

/** The port the agent listens on unless its settings ([Bridge] Port) say otherwise. */
export declare const DEFAULT_PORT: 52741;

/** The four item lists of the agent. Names are case-sensitive: "photos" is not a list. */
export type ListName = 'Photos' | 'PrintDocs' | 'Estimates' | 'Files';
export declare const LISTS: readonly ListName[];

/**
 * Why a promise of the module was rejected: 'not-running' (nothing answered on the port, or the
 * browser did not let the page reach it), 'refused' (the agent refused this page's origin),
 * 'closed' (the connection ended), 'call' (the agent or the module refused one call).
 */
export type BriskenErrorReason = 'not-running' | 'refused' | 'closed' | 'call';

export declare class BriskenError extends Error {
  readonly reason: BriskenErrorReason;
}

export interface ConnectOptions {
  /** Default DEFAULT_PORT. */
  port?: number;
  /** Default "127.0.0.1"; the agent answers only loopback names. */
  host?: string;
  /** How long to wait for the agent's greeting; default 15000. */
  timeoutMs?: number;
}

/** Rejects with a BriskenError a page can show: the agent is not running, or it refused the page. */
export declare function connect(options?: ConnectOptions): Promise<Agent>;

export interface Agent {
  /** The agent's version, for example "4.0.6". */
  readonly version: string;
  /** A new IO object; it is released when the page releases it or the connection closes. */
  create(): Promise<IO>;
  onClose(handler: (code: number, reason: string) => void): void;
  close(): void;
}

export type Value = string | number | boolean | null;

/** "BUSY" while a transfer runs, then "COMPLETE" or "ERROR". */
export type TransferStatus = 'BUSY' | 'COMPLETE' | 'ERROR';
/** The final status of a run. */
export type FinalStatus = 'COMPLETE' | 'ERROR';

export interface IOEvents {
  /** Once a second after this object's Init succeeded: a good moment to re-read the lists. */
  PublishInfo: () => void;
  /**
   * Twice per transfer: "BUSY" with the run's title when it starts, then "COMPLETE" with
   * "No Errors" or "ERROR" with "Error Occurred". detail says why an "ERROR" came (the text of the
   * message box the user saw, in one line, network errors in words: "cannot connect to
   * 127.0.0.1:1: connection refused (12029)"); it is "" otherwise.
   */
  IOStatus: (status: TransferStatus, message: string, detail: string) => void;
  /** The transfer window's progress bar, 0 to 100. */
  Progress: (percent: number) => void;
}

/** What io.transfer() resolves with. */
export interface TransferEnd {
  status: FinalStatus;
  /** "No Errors" or "Error Occurred". */
  message: string;
  /** Why the run failed, in one line; "" on "COMPLETE". */
  detail: string;
}

/** The result of a member that fills in its arguments. */
export interface WithOutputs {
  result: Value;
  out: Value[];
}

/** The dialogs GetFormStatus can be asked about (any letter case). */
export type FormName = 'IMAGEPICKER' | 'LOCALSETUP' | 'ESTIMATEPICKER';
export type FormStatus = 'LOADED' | 'UNLOADED' | 'BADNAME';

export interface IOBase {
  readonly id: number;
  /**
   * Reads a property; properties can also be called like methods. Writable properties:
   * Secure (1 or true: HTTPS), ChunkFiles (0: send files whole, else in 32 KB pieces),
   * ScaleFactor (stored when strictly between 30000 and 200000), TempFileLocation (a shell folder
   * number, before the first Init), CurrentPolicyClaim, PDFPrinterName, EnableMIE, EnableWorkfile,
   * MaxKperPDF (kilobytes, strictly between 100 and 26000), TheCaptionOf. A value outside the
   * accepted range is ignored without a message.
   */
  get(member: string, ...args: Value[]): Promise<Value>;
  /** The value comes last: set('TheCaptionOf', 'Photos', 1, 'Front bumper'). */
  set(member: string, ...args: Value[]): Promise<Value>;
  on<E extends keyof IOEvents>(event: E, handler: IOEvents[E]): this;
  off<E extends keyof IOEvents>(event: E, handler: IOEvents[E]): this;
  release(): Promise<void>;
  /**
   * Starts a transfer and resolves when its run ends, with the final status and its reason
   * (the IOStatus events still come as well). Rejects with reason 'call' when the agent did not
   * start a run for this object: it refused the command with a message box (DeliverMIEFile without
   * EnableMIE or without a MIE folder), or another transfer window is open; with 'closed' when the
   * connection ends first.
   */
  transfer(member: 'MoveFilesToServer', assignmentGuid: Value, workerGuid: Value,
           workerTypeId: Value, server: Value): Promise<TransferEnd>;
  transfer(member: 'DeliverAssignment', assignmentGuid: Value, server: Value): Promise<TransferEnd>;
  transfer(member: 'DeliverMIEFile', estimateGuid: Value, server: Value): Promise<TransferEnd>;
}

/**
 * Members of IO. Commands that open a window return at once; the page learns the outcome from the
 * lists, GetFormStatus and the IOStatus event. A list member called with a name that is not one of
 * ListName rejects with a BriskenError (reason 'call') instead of answering 0 or "<bad>".
 */
export interface IOMembers {
  /**
   * Claims a session folder for the agent process and empties the four lists. Once per process: a
   * second Init (from any object) changes nothing. Read CommandStatus afterwards.
   */
  Init(): Promise<null>;
  /** The value the last Get_Estimate_Field read ("" before). */
  EstimateField(): Promise<Value>;
  /** "OK" after a successful Init; "Failed", "Cannot create session path" or "Cannot create master file". */
  CommandStatus(): Promise<'' | 'OK' | 'Failed' | 'Cannot create session path' | 'Cannot create master file'>;
  /** The number of entries of a list. */
  TheCountOf(ofWhat: ListName): Promise<number>;
  /**
   * The path of entry no (1-based; numeric text is accepted) of a list; for "Estimates" the path of
   * the estimate's envelope file. A number out of range gives "<bad photo number>",
   * "<bad estimate number>", "<bad print doc number>" or "<bad file attach number>". A value that
   * is not a number rejects (type mismatch).
   */
  TheNameOf(ofWhat: ListName, no: Value): Promise<string>;
  /**
   * The caption of entry no of "Photos", "PrintDocs" or "Files" (the list's bad-number text when out
   * of range; "<bad>" for "Estimates"). Write it with set('TheCaptionOf', list, no, text).
   */
  TheCaptionOf(ofWhat: ListName, no: Value): Promise<Value>;
  /** The stored ScaleFactor (start value 52000). */
  ScaleFactor(): Promise<number>;
  /** Empties a list; the files are not touched. */
  ZAP(what: ListName): Promise<null>;
  /** Opens the photo picker on the photo folder of the settings; returns "" at once. */
  SelectPhotos(): Promise<string>;
  /**
   * Opens the photo picker on the subfolder named by (or ending in) the VIN text, trimmed and
   * upper-cased; letters and digits only. An empty or other text is refused with a message box.
   */
  SelectPhotoByVIN(vinMatch: string): Promise<string>;
  /** Always refused with the message box "Workfile image selection is not enabled". */
  SelectWorkfilePhotos(estId: string, fileExtension: string): Promise<string>;
  /** Arms print capture for PDFPrinterName (default "Varlow IT"); true when it is armed. */
  EnablePrintCapture(): Promise<boolean>;
  /**
   * Starts a delivery: the assignment's EMS files are fetched from server and written into the
   * delivery folders of the settings (asking which ones when there are several). Returns true at
   * once; the run reports through IOStatus. See transfer().
   */
  DeliverAssignment(assignmentGuid: Value, remoteServer: Value): Promise<boolean>;
  /**
   * Starts an upload of the four lists to server ("host" or "host:port") in one transaction,
   * after the server confirmed the assignment. Returns true at once; the run reports through
   * IOStatus. See transfer().
   */
  MoveFilesToServer(assignmentGuid: Value, workerGuid: Value, workerTypeId: Value,
                    server: Value): Promise<boolean>;
  /**
   * Reads the named field from the first estimate of "Estimates" into EstimateField; false when
   * the list is empty or the field cannot be read.
   */
  Get_Estimate_Field(fieldName: Value): Promise<boolean>;
  /** Opens the open-file dialog; the chosen file goes to "Photos", "PrintDocs" or "Files" by kind. */
  SelectFile(): Promise<boolean>;
  /** Removes entry no from a list (the file stays); out of range changes nothing. Always false. */
  ZAPLocalFile(ofWhat: ListName, no: Value): Promise<boolean>;
  /** Deletes files older than the date from the estimate folders. Always false. */
  CleanUpEMS(date: string): Promise<boolean>;
  /** Opens the estimate picker. Returns false at once; the choice lands in "Estimates". */
  SelectEstimate(): Promise<boolean>;
  /** Opens the estimate picker, pre-selecting the estimate of this claim or VIN. Returns false. */
  AutoSelectEstimate(claim: Value, vin: Value): Promise<boolean>;
  /** Opens the setup window. */
  PerformSetup(): Promise<null>;
  /**
   * Reads an estimate's envelope (a path ending in .ENV, any case). out holds vehicle, claim
   * number, policy number, insured, estimate id, supplement number and owner, in that order;
   * "<error>" in the names and "" in the numbers when the file cannot be read.
   */
  GetBasicEstimateInfo(file: Value, ...outputs: Value[]): Promise<WithOutputs>;
  /** True when an estimate folder (EMSExportPath1..5) is set. */
  HasEMSExport(): Promise<boolean>;
  /** True when a delivery folder (EMSImportPath1..5) is set. */
  HasEMSImport(): Promise<boolean>;
  /** True when the photo folder (ImageDirectory) is set. */
  HasPhotoPath(): Promise<boolean>;
  /** "4.0.6". */
  Version(): Promise<string>;
  /**
   * Starts fetching a MIE file into the MIE delivery folder. Needs set('EnableMIE', true) and an
   * existing MIEDelivery folder, else a message box refuses it. Always resolves false; the run
   * reports through IOStatus. See transfer().
   */
  DeliverMIEFile(estimateGuid: Value, remoteServer: Value): Promise<boolean>;
  /** Adds the estimate whose envelope file is envFile to "Estimates"; false when it cannot be read. */
  ManualSelectEMS(envFile: Value): Promise<boolean>;
  /** Whether a dialog the page opened is still open. */
  GetFormStatus(formName: FormName | string): Promise<FormStatus>;
  /** The status of this object's last transfer: "" before any, "BUSY" with "Loading" while it starts. */
  LastIOStatusID(): Promise<'' | TransferStatus>;
  LastIOStatusMessage(): Promise<string>;
  /** The agent's process id. */
  ProcessID(): Promise<number>;
  /** Closes every window of the agent; the lists and the session stay. Returns true. */
  CleanUp(): Promise<boolean>;
  /** The estimate folder EMSExportPath1..5; "" for any other number. */
  EstimatePath(whichOne: number): Promise<string>;
}

export type IO = IOBase & IOMembers;
