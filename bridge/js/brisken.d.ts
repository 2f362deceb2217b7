// Types for brisken.js, the page's side of the Brisken agent.

export declare const DEFAULT_PORT: 52741;

export type BriskenErrorReason = 'not-running' | 'refused' | 'closed' | 'call';

export declare class BriskenError extends Error {
  readonly reason: BriskenErrorReason;
}

export interface ConnectOptions {
  port?: number;
  host?: string;
  timeoutMs?: number;
}

/** Rejects with a BriskenError a page can show: the agent is not running, or it refused the page. */
export declare function connect(options?: ConnectOptions): Promise<Agent>;

export interface Agent {
  readonly version: string;
  /** A new IO object; it is released when the page releases it or the connection closes. */
  create(): Promise<IO>;
  onClose(handler: (code: number, reason: string) => void): void;
  close(): void;
}

export type Value = string | number | boolean | null;

export interface IOEvents {
  PublishInfo: () => void;
  IOStatus: (status: string, message: string) => void;
  Progress: (percent: number) => void;
}

/** The result of a member that fills in its arguments. */
export interface WithOutputs {
  result: Value;
  out: Value[];
}

export interface IOBase {
  readonly id: number;
  get(member: string, ...args: Value[]): Promise<Value>;
  /** The value comes last: set('TheCaptionOf', 'Photos', 1, 'Front bumper'). */
  set(member: string, ...args: Value[]): Promise<Value>;
  on<E extends keyof IOEvents>(event: E, handler: IOEvents[E]): this;
  off<E extends keyof IOEvents>(event: E, handler: IOEvents[E]): this;
  release(): Promise<void>;
}

/** Members of IO. Properties can also be read with get(). */
export interface IOMembers {
  Init(): Promise<null>;
  EstimateField(): Promise<Value>;
  CommandStatus(): Promise<string>;
  TheCountOf(ofWhat: string): Promise<number>;
  TheNameOf(ofWhat: string, no: Value): Promise<string>;
  TheCaptionOf(ofWhat: string, no: Value): Promise<Value>;
  ScaleFactor(): Promise<number>;
  ZAP(what: string): Promise<null>;
  SelectPhotos(): Promise<string>;
  SelectPhotoByVIN(vinMatch: string): Promise<string>;
  SelectWorkfilePhotos(estId: string, fileExtension: string): Promise<string>;
  EnablePrintCapture(): Promise<boolean>;
  DeliverAssignment(assignmentGuid: Value, remoteServer: Value): Promise<boolean>;
  MoveFilesToServer(assignmentGuid: Value, workerGuid: Value, workerTypeId: Value,
                    server: Value): Promise<boolean>;
  Get_Estimate_Field(fieldName: Value): Promise<boolean>;
  SelectFile(): Promise<boolean>;
  ZAPLocalFile(ofWhat: string, no: Value): Promise<boolean>;
  CleanUpEMS(date: string): Promise<boolean>;
  SelectEstimate(): Promise<boolean>;
  AutoSelectEstimate(claim: Value, vin: Value): Promise<boolean>;
  PerformSetup(): Promise<null>;
  GetBasicEstimateInfo(file: Value, ...outputs: Value[]): Promise<WithOutputs>;
  HasEMSExport(): Promise<boolean>;
  HasEMSImport(): Promise<boolean>;
  HasPhotoPath(): Promise<boolean>;
  Version(): Promise<string>;
  DeliverMIEFile(estimateGuid: Value, remoteServer: Value): Promise<boolean>;
  ManualSelectEMS(envFile: Value): Promise<boolean>;
  GetFormStatus(formName: string): Promise<string>;
  LastIOStatusID(): Promise<string>;
  LastIOStatusMessage(): Promise<string>;
  ProcessID(): Promise<number>;
  CleanUp(): Promise<boolean>;
  EstimatePath(whichOne: number): Promise<string>;
}

export type IO = IOBase & IOMembers;
