// Wipe: an edge crosses the picture, the incoming frame behind it, the outgoing ahead.
/** SHADERDATA
{
  "uid": "kvDXWipe",
  "title": "Wipe",
  "easingvisible": true,
  "easingdefault": 2,
  "inputs": [
    {
      "fieldname": "kvDirection",
      "type": "int",
      "displayname": "Direction",
      "values": ["Left to right", "Right to left", "Top to bottom", "Bottom to top"],
      "defaultvalue": 0,
      "alwaysvisible": true
    },
    {
      "fieldname": "kvSoftness",
      "type": "float",
      "displayname": "Soft edge",
      "defaultvalue": 0.1,
      "minvalue": 0,
      "maxvalue": 0.5
    },
    {
      "fieldname": "kvReverse",
      "type": "bool",
      "displayname": "Reverse",
      "defaultvalue": false
    }
  ]
}
*/
float kvProgressF;
float kvProgressRevF;
int kvDirection = 0;
float kvSoftness = 0.1;
bool kvReverse = false;

// The frames are on the texture stages: 0 the incoming, 1 the outgoing.
texture texture0;
texture texture1;
sampler2D Incoming : register(s0) = sampler_state {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D Outgoing : register(s1) = sampler_state {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};

float4 WipePS(float2 uv : TEXCOORD0) : COLOR0 {
  // How far along the wipe's way this pixel lies, 0 at the side it starts from.
  float pos = uv.x;
  if (kvDirection == 1) pos = 1.0 - uv.x;
  else if (kvDirection == 2) pos = uv.y;
  else if (kvDirection == 3) pos = 1.0 - uv.y;
  if (kvReverse) pos = 1.0 - pos;
  float soft = max(kvSoftness, 0.0001);
  float edge = kvProgressF * (1.0 + soft);
  float w = saturate((edge - pos) / soft);
  return lerp(tex2D(Outgoing, uv), tex2D(Incoming, uv), w);
}

technique Wipe {
  pass P0 {
    PixelShader = compile ps_2_0 WipePS();
  }
}
