#QUORVANT1 - Do not remove this line!
FileIdent = ZORRoad 9.0
Description:
	A junction
Country = FRA BEL
GCS = FlatEarth 1 2 3 48 9 100
RMT.0 = User dsi
RST.Unit = kmh
RST = 50 100 -1 30 70 50 -1 -1
BBox = -10 10 -10 10 -1 1
Movie = 0.5 - 0.02
Movie.BgGeoFName = "bg geo.obj"
Movie.RoadTexture = asphalt.png
Settings = 3
PathMode = 1
GradeAndSlopeInPercentage = 1
Junction.0.ID = 7
Junction.0.Knot = 100 50 $Z=2
Junction.0.RST = $T=motorway
Junction.0.Friction = 0.8
Junction.0.Material.0 = red 0 0 0 0 0 0 1 1 0 0 0
Junction.0.MainArms = 0 2
Junction.0.Arm.0 = 0 0 12
Junction.0.Arm.0.ID = 8
Junction.0.Arm.0.Material.0 = "tex a.png" 1 1 2 2 0 0 0.5 0.5 0 0 0
Junction.0.Arm.1 = 90 1 13
Junction.0.Arm.1.BPMBoundary = 0 10 0.5 -20 0 -10 0 10
Junction.0.Arm.2 = 180 2 14
Junction.0.RL.0 = 0 13 270 0 12 0 0 0 8 9
Junction.0.RL.0.ID = 12
Junction.0.RL.0.RefObject = 8 -1
Junction.0.RL.0.Tag = tagged
Junction.0.RL.0.Seg.0.Type = Connect
Control.TrfLight.0 = 100 "Main Ctl" start 1 10 3 20 3 1
Control.TrfLight.1 = 0x65 Side "" 0 5 2 5 2 0
Control.TrfLight.2 = 0102 Third c 1 1 1 1 1
MaxUsedObjId = 200
