// The project as the engine reads it (JSON form). Elements of the documents' arrays are these
// records stored whole.

export interface ProjectRecord {
  id: string;
  name: string;
  fps: number;
  width: number;
  height: number;
  bitdepth: number;
  samplerate: number;
  createdAt: string;
  updatedAt: string;
}

export interface Transform {
  x: number;
  y: number;
  scaleX: number;
  scaleY: number;
  rotation: number;
  opacity: number;
}

export type Interpolation = 'hold' | 'linear' | 'easeIn' | 'easeOut' | 'easeInOut';

export interface Keyframe {
  frame: number;
  value: number;
  interpolation: Interpolation;
}

export interface Clip {
  id: string;
  type: 'video' | 'audio' | 'image' | 'timelineVideo' | 'timelineAudio';
  assetId: string;
  name: string;
  startFrame: number;
  inPoint: number;
  outPoint: number;
  keyframes: Record<string, Keyframe[]>;
  groupId: number;
  speed?: number;
  transform?: Transform;
  nodeGraphId?: string;
}

export interface TimelineTrack {
  id: string;
  name: string;
  clips: Clip[];
}

export interface Timeline {
  id: string;
  name: string;
  videoTrack: TimelineTrack[];
  audioTrack: TimelineTrack[];
  fps: number;
  width: number;
  height: number;
}

/** An element of the shared document's "timelines" array. */
export interface TimelineEntry {
  id: string;
  name: string;
}

export interface MediaAsset {
  id: string;
  name: string;
  type: 'video' | 'audio' | 'image';
  duration: number;
  fps?: number;
  width?: number;
  height?: number;
  path?: string;
  hasAudio?: boolean;
  hash?: string;
  parentId?: string | null;
  thumbnail?: string;
}

export interface MediaFolder {
  id: string;
  name: string;
  parentId?: string | null;
  path?: string;
}

export interface MediaPool {
  assets: MediaAsset[];
  folders: MediaFolder[];
}

export interface LibraryClip {
  id: string;
  assetId: string;
  name: string;
  description?: string;
  inSeconds: number;
  outSeconds: number;
  parentId: string | null;
  thumbnail?: string;
}

export interface LibraryFolder {
  id: string;
  name: string;
  parentId: string | null;
}

export interface Library {
  clips: LibraryClip[];
  folders: LibraryFolder[];
}

export interface GraphNode {
  id: string;
  position: { x: number; y: number };
  kind: string;
  [field: string]: unknown;
}

export interface Edge {
  id: string;
  fromNode: string;
  fromSocket: string;
  toNode: string;
  toSocket: string;
}

export interface NodeGraph {
  id: string;
  name: string;
  nodes: GraphNode[];
  edges: Edge[];
}

export interface LoopRegion {
  inFrame: number;
  outFrame: number;
}

export interface ValidationError {
  nodeId: string | null;
  message: string;
}

export interface ThumbnailResult {
  width: number;
  height: number;
  rgbaBase64: string;
}

export interface ProbedMedia {
  path: string;
  name: string;
  kind: 'video' | 'audio' | 'image';
  duration: number;
  fps: number | null;
  width: number | null;
  height: number | null;
  hasAudio: boolean;
  hash: string;
}
